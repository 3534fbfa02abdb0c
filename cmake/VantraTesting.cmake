# vantra_add_qtest(NAME tst_logger LABEL unit MODULE logger
#                  SOURCES ... LIBRARIES ... CASES format prune ...)
# Builds one Qt Test executable and registers one CTest test per case,
# named <label>/<module>/<case>, running only that test function.
function(vantra_add_qtest)
  cmake_parse_arguments(T "" "NAME;LABEL;MODULE;TIMEOUT" "SOURCES;LIBRARIES;CASES;ENVIRONMENT;EXTRA_LABELS" ${ARGN})
  # Tests of the app library exist only in builds that include it.
  if("app" IN_LIST T_LIBRARIES AND NOT TARGET app)
    return()
  endif()
  if(NOT TARGET ${T_NAME})
    qt_add_executable(${T_NAME} ${T_SOURCES})
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBRARIES})
    vantra_warnings(${T_NAME})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  foreach(c IN LISTS T_CASES)
    set(test_name "${T_LABEL}/${T_MODULE}/${c}")
    add_test(NAME ${test_name} COMMAND ${T_NAME} ${c})
    set_tests_properties(${test_name} PROPERTIES
      LABELS "${T_LABEL};${T_EXTRA_LABELS}"
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;${T_ENVIRONMENT}"
      # A Qt Test run that finds no such function prints this and must not pass.
      FAIL_REGULAR_EXPRESSION "Unknown test function")
  endforeach()
endfunction()
