quillet_add_test(common_unit_test SOURCES common/debug_log_test.cpp LABELS unit)
