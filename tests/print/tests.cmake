# A print server of the tests' own (cupsd with a PDF queue as the default
# printer) for the tests that print for real (support/output_tests.cmake).
add_test(NAME output_start_print_server COMMAND ${CMAKE_CURRENT_LIST_DIR}/cups_printer.sh start ${OUTPUT_CUPS_DIR})
add_test(NAME output_stop_print_server COMMAND ${CMAKE_CURRENT_LIST_DIR}/cups_printer.sh stop ${OUTPUT_CUPS_DIR})
set_tests_properties(output_start_print_server PROPERTIES FIXTURES_SETUP output_print_server LABELS webkit)
set_tests_properties(output_stop_print_server PROPERTIES FIXTURES_CLEANUP output_print_server LABELS webkit)

output_add_test(print_silent_test SOURCES print/silent_print_test.cpp support/output_fixture.cpp
                LABELS webkit LOCALE utf8 PRINT_SERVER TIMEOUT 180)
output_add_test(print_dialog_test SOURCES print/print_dialog_test.cpp support/output_fixture.cpp
                LABELS webkit LOCALE utf8 PRINT_SERVER TIMEOUT 180)
