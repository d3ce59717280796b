# The filter lists' translation: no engine, no display.
add_executable(contentblock_translation_test contentblock/filter_translation_test.cpp)
target_link_libraries(contentblock_translation_test PRIVATE quillet_contentblock GTest::gtest_main)
gtest_discover_tests(contentblock_translation_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 120)
