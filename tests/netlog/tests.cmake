pkg_check_modules(JSONGLIB_TESTS REQUIRED IMPORTED_TARGET json-glib-1.0)
add_library(quillet_netlog_test_support STATIC netlog/har_check.cpp)
target_include_directories(quillet_netlog_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quillet_netlog_test_support PUBLIC PkgConfig::GTKMM PkgConfig::JSONGLIB_TESTS)

quillet_add_test(network_log_test SOURCES netlog/network_log_test.cpp LABELS unit)
target_link_libraries(network_log_test PRIVATE quillet_netlog_test_support)
