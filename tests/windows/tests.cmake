quillet_add_test(windows_unit_test SOURCES windows/windows_window_test.cpp LABELS unit)
quillet_add_test(windows_engine_test SOURCES windows/windows_engine_test.cpp LABELS webkit TIMEOUT 240)
