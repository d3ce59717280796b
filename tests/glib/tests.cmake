quillet_add_test(glib_holder_test SOURCES glib/gobject_ptr_test.cpp LABELS webkit)

# Not through quillet_add_test: its support library links Poppler and GnuTLS,
# and this test must see them opened on first use, as the program does.
add_executable(optional_library_test glib/optional_library_test.cpp)
target_link_libraries(optional_library_test PRIVATE quillet_webkit GTest::gtest_main)
target_compile_definitions(optional_library_test PRIVATE QUILLET_POPPLER_GLIB_SONAME="${QUILLET_POPPLER_GLIB_SONAME}"
                           QUILLET_GNUTLS_SONAME="${QUILLET_GNUTLS_SONAME}")
gtest_discover_tests(optional_library_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 60)
