# Included by the targets/ projects of the fuzz modules (built with clang).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(VANTRA_APP_DIR "${VANTRA_SOURCE_DIR}/app")
set(VANTRA_FUZZ_COMMON_DIR "${CMAKE_CURRENT_LIST_DIR}")

# fuzz_parser_library(<name> SOURCES <app-relative sources> LIBRARIES <libs>)
# The app sources under test plus the logger that discards, instrumented for
# coverage and sanitizers.
function(fuzz_parser_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBRARIES" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND "${VANTRA_APP_DIR}/")
  add_library(${name} STATIC "${VANTRA_FUZZ_COMMON_DIR}/fuzz_logger.cpp" ${L_SOURCES})
  target_include_directories(${name} PUBLIC "${VANTRA_APP_DIR}")
  target_link_libraries(${name} PUBLIC Qt6::Core ${L_LIBRARIES})
  target_compile_definitions(${name} PUBLIC QT_NO_CAST_FROM_ASCII)
  target_compile_options(${name} PUBLIC
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endfunction()

# fuzz_target(<target> <library>): fuzz_<target> from fuzz_<target>.cpp.
function(fuzz_target target library)
  set(_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(fuzz_${target} fuzz_${target}.cpp)
  target_link_libraries(fuzz_${target} PRIVATE ${library})
  target_compile_options(fuzz_${target} PRIVATE ${_flags})
  target_link_options(fuzz_${target} PRIVATE ${_flags})
endfunction()
