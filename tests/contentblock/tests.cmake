# The filter lists' translation: no engine, no display.
add_executable(contentblock_translation_test contentblock/filter_translation_test.cpp)
target_link_libraries(contentblock_translation_test PRIVATE quillet_contentblock GTest::gtest_main)
gtest_discover_tests(contentblock_translation_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 120)

# The translated lists compiled and run by the real engine, against a local
# server that answers for every host name through the proxy setting.
quillet_add_test(contentblock_engine_test SOURCES contentblock/content_filter_engine_test.cpp LABELS webkit TIMEOUT 240)
target_link_libraries(contentblock_engine_test PRIVATE quillet_contentblock)

# The lists against an independent matcher from npm (installed by
# scripts/deps.sh); the disagreements go to the report file.
quillet_add_test(contentblock_oracle_test SOURCES contentblock/oracle_comparison_test.cpp LABELS webkit TIMEOUT 900
                 DEFINITIONS QUILLET_ORACLE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/contentblock/oracle"
                             QUILLET_ORACLE_REPORT="${CMAKE_BINARY_DIR}/contentblock-oracle-report.txt")
target_link_libraries(contentblock_oracle_test PRIVATE quillet_contentblock)

# The user's choices kept in the profile.
add_executable(contentblock_settings_test contentblock/blocking_settings_test.cpp)
target_link_libraries(contentblock_settings_test PRIVATE quillet_contentblock GTest::gtest_main)
gtest_discover_tests(contentblock_settings_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 120)

# The "Content blocking" window and the status bar over scripted engines.
quillet_add_test(contentblock_window_test SOURCES contentblock/content_blocking_window_test.cpp LABELS unit)

# The engine side of the window's commands, with a profile of its own.
quillet_add_test(contentblock_lists_test SOURCES contentblock/content_blocking_engine_test.cpp LABELS webkit TIMEOUT 240)

# Faults of content blocking's own files in the profile, with a profile of
# its own per test.
quillet_add_test(contentblock_profile_faults_test SOURCES contentblock/profile_faults_engine_test.cpp LABELS webkit
                 TIMEOUT 300)
