quillet_add_test(network_window_test SOURCES network/network_window_test.cpp LABELS unit)
quillet_add_test(network_engine_test SOURCES network/network_engine_test.cpp LABELS webkit TIMEOUT 180)
quillet_add_test(network_auth_test SOURCES network/network_auth_test.cpp LABELS webkit TIMEOUT 180)
quillet_add_test(network_log_secrets_test SOURCES network/log_secrets_test.cpp LABELS webkit TIMEOUT 180)
