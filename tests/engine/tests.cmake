quillet_add_test(engine_stream_test SOURCES engine/memory_stream_test.cpp LABELS unit)
