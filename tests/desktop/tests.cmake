quillet_add_test(desktop_keyboard_test SOURCES desktop/keyboard_test.cpp LABELS unit)
