quillet_fuzzer(fuzz_download_text ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_download_text.cpp ${SRC}/common/download_text.cpp)
quillet_fuzzer(fuzz_file_names ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_file_names.cpp ${SRC}/engine/webkit/downloads/download_file_names.cpp)
