# Page output. Text files follow the locale's character set, so every test
# here runs in a locale it names: C.UTF-8, or a Latin-1 locale that the
# fixture below generates into the build tree (no system locale is touched).
set(OUTPUT_LOCALE_DIR ${CMAKE_CURRENT_BINARY_DIR}/output-locales)
add_test(NAME output_generate_latin1_locale
  COMMAND sh -c "mkdir -p '${OUTPUT_LOCALE_DIR}' && localedef -c -i en_US -f ISO-8859-1 '${OUTPUT_LOCALE_DIR}/en_US.ISO-8859-1' ; test -f '${OUTPUT_LOCALE_DIR}/en_US.ISO-8859-1/LC_CTYPE'")
set_tests_properties(output_generate_latin1_locale PROPERTIES FIXTURES_SETUP output_latin1_locale LABELS unit)

# A print server of the tests' own (cupsd with a PDF queue as the default
# printer) for the silent print's end-to-end test; the other engine tests
# point the print system at a socket where no server listens.
set(OUTPUT_CUPS_DIR ${CMAKE_CURRENT_BINARY_DIR}/output-cups)
add_test(NAME output_start_print_server COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/output/cups_printer.sh start ${OUTPUT_CUPS_DIR})
add_test(NAME output_stop_print_server COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/output/cups_printer.sh stop ${OUTPUT_CUPS_DIR})
set_tests_properties(output_start_print_server PROPERTIES FIXTURES_SETUP output_print_server LABELS webkit)
set_tests_properties(output_stop_print_server PROPERTIES FIXTURES_CLEANUP output_print_server LABELS webkit)

# output_add_test(NAME SOURCES... LABELS... LOCALE utf8|latin1 [PRINT_SERVER] [TIMEOUT s]):
# a test binary whose locale and print server are compiled in (output/test_environment.cpp).
function(output_add_test name)
  cmake_parse_arguments(ARG "PRINT_SERVER" "TIMEOUT;LOCALE" "SOURCES;LABELS" ${ARGN})
  set(fixtures "")
  set(locks "")
  if(ARG_PRINT_SERVER)
    set(cups "${OUTPUT_CUPS_DIR}/cups.sock")
    list(APPEND fixtures output_print_server)
    list(APPEND locks output_print_server)
  else()
    set(cups "${OUTPUT_CUPS_DIR}/no-server.sock")
  endif()
  if(ARG_LOCALE STREQUAL "latin1")
    set(locale QUILLET_TEST_LOCALE="en_US.ISO-8859-1" QUILLET_TEST_LOCPATH="${OUTPUT_LOCALE_DIR}")
    list(APPEND fixtures output_latin1_locale)
  else()
    set(locale QUILLET_TEST_LOCALE="C.UTF-8" QUILLET_TEST_LOCPATH="")
  endif()
  quillet_add_test(${name} SOURCES ${ARG_SOURCES} output/test_environment.cpp LABELS ${ARG_LABELS}
                   TIMEOUT ${ARG_TIMEOUT} PREFIX "output."
                   DEFINITIONS QUILLET_TEST_CUPS_SERVER="${cups}" ${locale}
                   FIXTURES ${fixtures} RESOURCE_LOCK ${locks})
endfunction()

output_add_test(output_text_file_test SOURCES output/text_file_test.cpp LABELS unit LOCALE utf8)
output_add_test(output_text_file_latin1_test SOURCES output/text_file_latin1_test.cpp LABELS unit LOCALE latin1)
output_add_test(output_window_test SOURCES output/page_output_window_test.cpp LABELS unit LOCALE utf8)
output_add_test(output_engine_test SOURCES output/page_output_engine_test.cpp output/output_fixture.cpp
                LABELS webkit LOCALE utf8 TIMEOUT 180)
output_add_test(output_print_test SOURCES output/silent_print_test.cpp output/output_fixture.cpp
                LABELS webkit LOCALE utf8 PRINT_SERVER TIMEOUT 180)
output_add_test(output_engine_latin1_test SOURCES output/page_output_latin1_test.cpp output/output_fixture.cpp
                LABELS webkit LOCALE latin1 TIMEOUT 180)
output_add_test(output_print_dialog_test SOURCES output/print_dialog_test.cpp output/output_fixture.cpp
                LABELS webkit LOCALE utf8 PRINT_SERVER TIMEOUT 180)
output_add_test(output_mhtml_load_test SOURCES output/mhtml_load_engine_test.cpp output/output_fixture.cpp
                LABELS webkit LOCALE utf8 TIMEOUT 180)
output_add_test(output_mhtml_sniff_test SOURCES output/mhtml_sniff_test.cpp LABELS unit LOCALE utf8)
