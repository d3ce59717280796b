pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
quillet_add_test(e2e_program_test SOURCES e2e/program_test.cpp e2e/program_runner.cpp LABELS e2e TIMEOUT 240)
quillet_add_test(e2e_session_test SOURCES e2e/keyboard_focus_test.cpp e2e/shutdown_test.cpp e2e/program_runner.cpp
                 LABELS e2e TIMEOUT 240)
foreach(test e2e_program_test e2e_session_test)
  target_compile_definitions(${test} PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
  target_link_libraries(${test} PRIVATE PkgConfig::X11)
  add_dependencies(${test} quillet)
endforeach()
