# The record: page-load time with the record on against off (see the program's header).
if(TARGET quillet_test_support)
  add_executable(quillet_record_page_bench ${CMAKE_CURRENT_LIST_DIR}/page_load_bench.cpp
                 $<TARGET_OBJECTS:quillet_resources>)
  target_link_libraries(quillet_record_page_bench PRIVATE quillet_test_support quillet_record)
endif()
