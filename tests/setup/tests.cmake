# The set-up scripts, run as a new user would, on stand-ins for the machine's
# package manager state.
add_executable(hold_file_lock setup/hold_file_lock.c)
add_test(NAME Setup.DepsWaitsForABusyPackageManager
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/deps_lock_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:hold_file_lock>)
add_test(NAME Setup.RunWithoutADisplaySaysHowToRunIt
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_display_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Setup.DepsWaitsForABusyPackageManager Setup.RunWithoutADisplaySaysHowToRunIt
                     PROPERTIES LABELS unit TIMEOUT 120)
add_test(NAME Setup.LayerCheckRefusesAnUpwardInclude
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/layers_test.sh ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR})
set_tests_properties(Setup.LayerCheckRefusesAnUpwardInclude PROPERTIES LABELS unit TIMEOUT 60)
add_test(NAME Setup.SanitizerCheckCountsEveryFolderOfOurs
         COMMAND ${PROJECT_SOURCE_DIR}/tests/sanitizer/check_reports_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Setup.SanitizerCheckCountsEveryFolderOfOurs PROPERTIES LABELS unit TIMEOUT 60)
