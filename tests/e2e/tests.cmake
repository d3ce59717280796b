pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
quillet_add_test(e2e_program_test SOURCES e2e/program_test.cpp e2e/program_runner.cpp LABELS e2e TIMEOUT 240)
quillet_add_test(e2e_session_test SOURCES e2e/keyboard_focus_test.cpp e2e/shutdown_test.cpp e2e/program_runner.cpp
                 LABELS e2e TIMEOUT 240)
foreach(test e2e_program_test e2e_session_test)
  target_compile_definitions(${test} PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
  target_link_libraries(${test} PRIVATE PkgConfig::X11)
  add_dependencies(${test} quillet)
endforeach()
quillet_add_test(e2e_windows_test SOURCES e2e/windows_test.cpp e2e/program_runner.cpp LABELS e2e TIMEOUT 240)
target_compile_definitions(e2e_windows_test PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
target_link_libraries(e2e_windows_test PRIVATE PkgConfig::X11)
add_dependencies(e2e_windows_test quillet)
quillet_add_test(e2e_instance_test SOURCES e2e/instance_test.cpp e2e/program_runner.cpp LABELS e2e TIMEOUT 240)
target_compile_definitions(e2e_instance_test PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
target_link_libraries(e2e_instance_test PRIVATE PkgConfig::X11)
add_dependencies(e2e_instance_test quillet)
# The content-blocking window with a list of its own; the test writes the
# user's choices with the program's own settings code.
quillet_add_test(e2e_content_blocking_test SOURCES e2e/content_blocking_test.cpp e2e/program_runner.cpp
                 ${CMAKE_SOURCE_DIR}/app/content_blocking.cpp LABELS e2e TIMEOUT 300)
target_compile_definitions(e2e_content_blocking_test PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
target_link_libraries(e2e_content_blocking_test PRIVATE PkgConfig::X11 quillet_contentblock)
add_dependencies(e2e_content_blocking_test quillet)
# What a page may do with a click: links opened elsewhere, pop-ups, dialogs, downloads.
quillet_add_test(e2e_page_actions_test SOURCES e2e/page_actions_test.cpp e2e/program_runner.cpp LABELS e2e TIMEOUT 240)
target_compile_definitions(e2e_page_actions_test PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
target_link_libraries(e2e_page_actions_test PRIVATE PkgConfig::X11)
add_dependencies(e2e_page_actions_test quillet)
