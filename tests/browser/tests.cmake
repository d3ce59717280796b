quillet_add_test(browser_window_test SOURCES browser/window_shell_test.cpp browser/profile_bar_window_test.cpp LABELS unit)
quillet_add_test(browser_engine_test SOURCES browser/engine_navigation_test.cpp browser/loader_test.cpp
                 browser/engine_start_test.cpp browser/readonly_profile_test.cpp LABELS webkit TIMEOUT 180)
quillet_add_test(browser_profile_test SOURCES browser/profile_folder_test.cpp LABELS unit)
quillet_add_test(browser_address_test SOURCES browser/typed_address_test.cpp browser/address_fixup_window_test.cpp
                 LABELS unit)
