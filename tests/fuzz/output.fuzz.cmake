quillet_fuzzer(fuzz_text_file ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_text_file.cpp ${SRC}/common/text_file.cpp)
quillet_fuzzer(fuzz_file_uri ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_file_uri.cpp ${SRC}/common/text_file.cpp)
