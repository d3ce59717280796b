add_executable(quillet_floor ${CMAKE_CURRENT_LIST_DIR}/floor.c)
target_link_libraries(quillet_floor PRIVATE PkgConfig::WEBKIT)
