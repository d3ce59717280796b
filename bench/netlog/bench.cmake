# The request log: page-load time with and without recording, memory per
# entry, HAR write time and the window's Timeline column while a page loads
# (see each program's header).
if(TARGET quillet_test_support)
  add_executable(quillet_netlog_page_bench ${CMAKE_CURRENT_LIST_DIR}/page_load_bench.cpp
                 $<TARGET_OBJECTS:quillet_resources>)
  target_link_libraries(quillet_netlog_page_bench PRIVATE quillet_test_support)
  add_executable(quillet_netlog_bench ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp $<TARGET_OBJECTS:quillet_resources>)
  target_link_libraries(quillet_netlog_bench PRIVATE quillet_test_support)
  add_executable(quillet_netlog_timeline_bench ${CMAKE_CURRENT_LIST_DIR}/timeline_bench.cpp
                 $<TARGET_OBJECTS:quillet_resources>)
  target_link_libraries(quillet_netlog_timeline_bench PRIVATE quillet_test_support)
endif()
