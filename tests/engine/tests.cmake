quillet_add_test(engine_support_test SOURCES engine/gobject_ptr_test.cpp engine/content_rule_store_test.cpp
                 engine/memory_stream_test.cpp engine/debug_log_test.cpp LABELS webkit)
