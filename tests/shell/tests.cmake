quillet_add_test(shell_window_test SOURCES shell/window_shell_test.cpp LABELS unit)
quillet_add_test(shell_engine_test SOURCES shell/engine_navigation_test.cpp shell/loader_test.cpp
                 shell/engine_start_test.cpp LABELS webkit TIMEOUT 180)
quillet_add_test(shell_address_test SOURCES shell/typed_address_test.cpp shell/address_fixup_window_test.cpp
                 LABELS unit)
