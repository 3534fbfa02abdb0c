# vantra_add_fuzz_module(MODULE <module> TARGETS <target>...)
#
# Builds the libFuzzer targets of one module folder (its targets/ project, with
# clang: -fsanitize=fuzzer,address,undefined) as a separate project and
# registers one test fuzz/<module>/<target> per target, labelled "fuzz", that
# runs for VANTRA_PARSER_FUZZ_SECONDS over the committed seeds in
# corpus/<target>. New inputs go to the build tree, findings to
# <build>/fuzz/artifacts/. scripts/fuzz runs the same commands for longer.
find_program(VANTRA_CLANGXX NAMES clang++ clang++-14)
option(VANTRA_BUILD_FUZZ "Build and run the libFuzzer targets (needs clang)" ON)
set(VANTRA_PARSER_FUZZ_SECONDS 20 CACHE STRING
  "Run time in seconds of each parser fuzz target outside the situation module")

function(vantra_add_fuzz_module)
  cmake_parse_arguments(F "" "MODULE" "TARGETS" ${ARGN})
  if(NOT VANTRA_BUILD_FUZZ OR NOT VANTRA_CLANGXX OR NOT TARGET app)
    return()
  endif()
  include(ExternalProject)
  set(_dir "${CMAKE_BINARY_DIR}/fuzz/${F_MODULE}")
  ExternalProject_Add(${F_MODULE}_fuzzers
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/targets"
    BINARY_DIR "${_dir}"
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${VANTRA_CLANGXX}
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DVANTRA_SOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz/artifacts")
  foreach(_target IN LISTS F_TARGETS)
    set(_work "${_dir}/corpus/${_target}")
    file(MAKE_DIRECTORY "${_work}")
    add_test(NAME fuzz/${F_MODULE}/${_target}
      COMMAND "${_dir}/fuzz_${_target}" -max_total_time=${VANTRA_PARSER_FUZZ_SECONDS} -timeout=10
              -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
              "-artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/artifacts/${_target}-"
              "${_work}" "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${_target}")
    set_tests_properties(fuzz/${F_MODULE}/${_target} PROPERTIES
      LABELS fuzz
      TIMEOUT 600
      ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;ASAN_OPTIONS=detect_leaks=1")
  endforeach()
endfunction()
