# VANTRA_SANITIZE=ON builds every target with AddressSanitizer (leak checking
# included) and UndefinedBehaviorSanitizer; scripts/test uses it for a second
# run of the unit and integration tests in build-asan. Runtime options and the
# suppressions of third-party findings are in tests/sanitizer/.
option(VANTRA_SANITIZE "Build every target with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(VANTRA_SANITIZE)
  set(_vantra_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_vantra_sanitize_flags})
  add_link_options(${_vantra_sanitize_flags})
  # Line tables are all the reports need, and -O1 is what the sanitizers are tuned for; the
  # second build of the test run is cheaper this way. (Later options win.)
  add_compile_options(-O1 -g1)
  # g++ 12 warns of uninitialised reads in code that the instrumentation
  # reshapes (std::optional among them); the warning is not reliable there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
