pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
quillet_fuzzer(fuzz_header_lines ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_header_lines.cpp ${SRC}/engine/header_lines.cpp)
target_link_libraries(fuzz_header_lines PRIVATE PkgConfig::SOUP)
