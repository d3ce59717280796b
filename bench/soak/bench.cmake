# The soak run: the whole window on the real engine for a bounded, long run
# (see soak.cpp's header; run_soak.sh runs it under a display and keeps its log).
if(TARGET quillet_test_support)
  add_executable(quillet_soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp $<TARGET_OBJECTS:quillet_resources>)
  target_link_libraries(quillet_soak PRIVATE quillet_test_support)
endif()
