quillet_add_test(commands_unit_test SOURCES commands/process_info_test.cpp commands/commands_window_test.cpp
                 LABELS unit)
quillet_add_test(commands_engine_test SOURCES commands/commands_engine_test.cpp commands/content_rule_store_test.cpp LABELS webkit TIMEOUT 240)
quillet_add_test(commands_zoom_test SOURCES commands/zoom_indicator_window_test.cpp LABELS unit)
