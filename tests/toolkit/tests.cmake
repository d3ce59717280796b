# A widget of its own X server's, driven with real pointer events.
quillet_add_test(toolkit_pointer_test SOURCES toolkit/stale_pointer_filter_test.cpp e2e/program_runner.cpp LABELS unit)
target_compile_definitions(toolkit_pointer_test PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
target_link_libraries(toolkit_pointer_test PRIVATE PkgConfig::X11)
# Open folder against a file manager on a private D-Bus of the test's own.
quillet_add_test(toolkit_file_manager_test SOURCES toolkit/file_manager_test.cpp LABELS unit)
quillet_add_test(toolkit_file_dialogs_test SOURCES toolkit/page_file_dialogs_test.cpp LABELS unit)
