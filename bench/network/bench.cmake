# Capture memory: the window's capture of a 100 MB body, measured in-process.
# Page-load time against the floor program: page_load_bench.py (see its header).
if(TARGET quillet_test_support)
  add_executable(quillet_capture_memory_bench ${CMAKE_CURRENT_LIST_DIR}/capture_memory_bench.cpp
                 $<TARGET_OBJECTS:quillet_resources>)
  target_link_libraries(quillet_capture_memory_bench PRIVATE quillet_test_support)
endif()
