quillet_add_test(page_windows_test SOURCES page/windows_window_test.cpp LABELS unit)
quillet_add_test(page_windows_engine_test SOURCES page/windows_engine_test.cpp LABELS webkit TIMEOUT 240)

# Page output (support/output_tests.cmake): the Latin-1 locale its text files are tested in.
add_test(NAME output_generate_latin1_locale
  COMMAND sh -c "mkdir -p '${OUTPUT_LOCALE_DIR}' && localedef -c -i en_US -f ISO-8859-1 '${OUTPUT_LOCALE_DIR}/en_US.ISO-8859-1' ; test -f '${OUTPUT_LOCALE_DIR}/en_US.ISO-8859-1/LC_CTYPE'")
set_tests_properties(output_generate_latin1_locale PROPERTIES FIXTURES_SETUP output_latin1_locale LABELS unit)

output_add_test(page_text_file_test SOURCES page/text_file_test.cpp LABELS unit LOCALE utf8)
output_add_test(page_text_file_latin1_test SOURCES page/text_file_latin1_test.cpp LABELS unit LOCALE latin1)
output_add_test(page_output_window_test SOURCES page/page_output_window_test.cpp LABELS unit LOCALE utf8)
output_add_test(page_output_engine_test SOURCES page/page_output_engine_test.cpp support/output_fixture.cpp
                LABELS webkit LOCALE utf8 TIMEOUT 180)
output_add_test(page_output_latin1_test SOURCES page/page_output_latin1_test.cpp support/output_fixture.cpp
                LABELS webkit LOCALE latin1 TIMEOUT 180)
output_add_test(page_mhtml_load_test SOURCES page/mhtml_load_engine_test.cpp support/output_fixture.cpp
                LABELS webkit LOCALE utf8 TIMEOUT 180)
output_add_test(page_mhtml_sniff_test SOURCES page/mhtml_sniff_test.cpp LABELS unit LOCALE utf8)
quillet_add_test(page_error_pages_engine_test SOURCES page/error_pages_engine_test.cpp LABELS webkit TIMEOUT 240)
