# Reliability benchmarks (programs that print figures; never run as tests):
#   reliability_big_body_bench  one main resource over 2 GiB on the real engine,
#                               driven by big_body_bench.py (see its header)
if(TARGET quillet_test_support)
  add_executable(reliability_big_body_bench ${CMAKE_CURRENT_LIST_DIR}/big_body_bench.cpp
                 $<TARGET_OBJECTS:quillet_resources>)
  target_link_libraries(reliability_big_body_bench PRIVATE quillet_test_support)
endif()
