# The fuzzers build with clang in their own tree and run a bounded number of
# executions over the checked-in corpus as ordinary tests; longer runs:
# tests/fuzz/run_long.sh.
include(ExternalProject)
find_program(CLANGXX clang++)
if(CLANGXX AND NOT QUILLET_SANITIZE)
  set(FUZZ_BIN ${PROJECT_BINARY_DIR}/fuzz)
  ExternalProject_Add(quillet_fuzzers
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${FUZZ_BIN}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DQUILLET_SOURCE_DIR=${PROJECT_SOURCE_DIR}
               -DCMAKE_COMPILE_WARNING_AS_ERROR=${QUILLET_WERROR}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND "")
  file(GLOB FUZZ_CORPORA LIST_DIRECTORIES true ${CMAKE_CURRENT_LIST_DIR}/corpus/*)
  foreach(corpus ${FUZZ_CORPORA})
    get_filename_component(name ${corpus} NAME)
    add_test(NAME Fuzz.${name}
             COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                     ${CMAKE_CURRENT_LIST_DIR}/run_fuzzer.sh ${FUZZ_BIN}/fuzz_${name} ${corpus}
                     ${FUZZ_BIN}/new-${name} 40000)
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 180)
  endforeach()
endif()
