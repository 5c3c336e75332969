# Fuzz targets. Each target's sources define LLVMFuzzerTestOneInput.
#
# Every build (g++ included) gets <name>_replay, which feeds the committed corpus to the
# target once, and a CTest test "fuzz_<name>_corpus" (label "fuzz") that runs it: found
# crashes stay fixed in release, asan and tsan builds alike.
#
# With DEPTHSCOPE_FUZZ=ON (clang only; preset "fuzz") the libFuzzer binary <name> is built
# as well. The preset compiles everything with -fsanitize=fuzzer-no-link so that the
# libraries under test report coverage.
option(DEPTHSCOPE_FUZZ "Build libFuzzer binaries (clang only)" OFF)
if(DEPTHSCOPE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DEPTHSCOPE_FUZZ needs clang; use the preset \"fuzz\"")
endif()

set(DEPTHSCOPE_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/fuzz/replay_main.cpp)

# depthscope_add_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir>)
function(depthscope_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCES} ${DEPTHSCOPE_FUZZ_REPLAY_MAIN})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME fuzz_${name}_corpus COMMAND ${name}_replay ${ARG_CORPUS})
  set_tests_properties(fuzz_${name}_corpus PROPERTIES LABELS fuzz)

  if(DEPTHSCOPE_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY DEPTHSCOPE_FUZZERS ${name})
  endif()
endfunction()
