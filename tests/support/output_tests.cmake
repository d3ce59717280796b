# Page output and printing. Text files follow the locale's character set, so
# every such test runs in a locale it names: C.UTF-8, or a Latin-1 locale that
# page/tests.cmake generates into the build tree (no system locale is touched).
# The print tests that print for real use a print server of the tests' own
# (print/tests.cmake); the others point the print system at a socket where no
# server listens.
set(OUTPUT_LOCALE_DIR ${CMAKE_CURRENT_BINARY_DIR}/output-locales)
set(OUTPUT_CUPS_DIR ${CMAKE_CURRENT_BINARY_DIR}/output-cups)

# output_add_test(NAME SOURCES... LABELS... LOCALE utf8|latin1 [PRINT_SERVER] [TIMEOUT s]):
# a test binary whose locale and print server are compiled in (support/test_environment.cpp).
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
  quillet_add_test(${name} SOURCES ${ARG_SOURCES} support/test_environment.cpp LABELS ${ARG_LABELS}
                   TIMEOUT ${ARG_TIMEOUT} PREFIX "output."
                   DEFINITIONS QUILLET_TEST_CUPS_SERVER="${cups}" ${locale}
                   FIXTURES ${fixtures} RESOURCE_LOCK ${locks})
endfunction()
