quillet_add_test(downloads_unit_test SOURCES downloads/download_text_test.cpp downloads/download_tracking_test.cpp
                 downloads/download_list_window_test.cpp
                 LABELS unit)
quillet_add_test(downloads_engine_test SOURCES downloads/download_engine_test.cpp downloads/download_cancel_engine_test.cpp
                 LABELS webkit TIMEOUT 240)
quillet_add_test(downloads_permission_engine_test SOURCES downloads/download_permission_engine_test.cpp LABELS webkit
                 TIMEOUT 240)
