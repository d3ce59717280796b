quillet_add_test(e2e_program_test SOURCES e2e/program_test.cpp e2e/program_runner.cpp LABELS e2e TIMEOUT 240)
target_compile_definitions(e2e_program_test PRIVATE QUILLET_BINARY="$<TARGET_FILE:quillet>")
add_dependencies(e2e_program_test quillet)
