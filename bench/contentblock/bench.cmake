# The filter lists' translation and the engine's compilation of its rules:
# time and peak memory of a first start and of a later one (see
# translate_bench.cpp).
add_executable(quillet_filter_translate_bench ${CMAKE_CURRENT_LIST_DIR}/translate_bench.cpp)
target_link_libraries(quillet_filter_translate_bench PRIVATE quillet_contentblock quillet_webkit)
