# Process report: the /proc walk and the report lines for ten processes.
if(benchmark_FOUND)
  add_executable(process_report_bench ${CMAKE_CURRENT_LIST_DIR}/process_report_bench.cpp)
  target_link_libraries(process_report_bench PRIVATE quillet_webkit benchmark::benchmark)
endif()
# The CPU cost of following a download is measured by download_cpu.py against
# quillet_floor (bench/floor); it needs a display and is run by hand.
