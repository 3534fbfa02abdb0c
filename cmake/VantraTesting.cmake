# vantra_add_qtest(NAME tst_logger LABEL unit MODULE logger
#                  SOURCES ... LIBRARIES ... CASES format prune ...)
# Builds one Qt Test executable and registers one CTest test per case,
# named <label>/<module>/<case>, running only that test function. A function missing from CASES
# would never run: one `meta` test per executable fails when its -functions list has one that no
# CASES of any call registered (cases added with plain add_test: vantra_register_cases()).
include_guard(GLOBAL)
set(VANTRA_AUDIT_DIR "${CMAKE_BINARY_DIR}/audit" CACHE INTERNAL "Program files of the integration tests")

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
    # The shared test helpers (tests/fixtures), so that no test reaches into another one's folder.
    if(TARGET vantra_test_support)
      target_link_libraries(${T_NAME} PRIVATE vantra_test_support)
    endif()
    if("app" IN_LIST T_LIBRARIES AND TARGET vantra_app_test_support)
      target_link_libraries(${T_NAME} PRIVATE vantra_app_test_support)
    endif()
    vantra_warnings(${T_NAME})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  endif()
  vantra_register_cases(${T_NAME} ${T_CASES})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Integration tests of the program write its files (logs, settings, secure store, temporary folders)
  # below ${VANTRA_AUDIT_DIR}/files and run before the secrets audit (tests/integration/secrets_audit),
  # which scans them for every secret the dev stack recorded in its ledger.
  set(audited OFF)
  if(T_LABEL STREQUAL "integration" AND "app" IN_LIST T_LIBRARIES)
    set(audited ON)
  endif()
  foreach(c IN LISTS T_CASES)
    set(test_name "${T_LABEL}/${T_MODULE}/${c}")
    add_test(NAME ${test_name} COMMAND ${T_NAME} ${c})
    set(environment "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material")
    if(audited)
      set(files "${VANTRA_AUDIT_DIR}/files/${test_name}")
      list(APPEND environment
        "VANTRA_AUDIT_DIR=${VANTRA_AUDIT_DIR}"
        "VANTRA_DEVSTACK_SECRETS_LOG=${VANTRA_AUDIT_DIR}/ledger.tsv"
        "TMPDIR=${VANTRA_AUDIT_DIR}/files/tmp"
        "LOCALAPPDATA=${files}/data"
        "XDG_DATA_HOME=${files}/data"
        "XDG_CONFIG_HOME=${files}/config"
        "XDG_CACHE_HOME=${files}/cache"
        "XDG_STATE_HOME=${files}/state")
      set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED vantra_secrets_audit)
    endif()
    set_tests_properties(${test_name} PROPERTIES
      LABELS "${T_LABEL};${T_EXTRA_LABELS}"
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${environment};${T_ENVIRONMENT}"
      # A Qt Test run that finds no such function prints this and must not pass.
      FAIL_REGULAR_EXPRESSION "Unknown test function")
  endforeach()
endfunction()

# vantra_add_ui_test(MODULE drawer [NAME tst_drawer_ui] [DEVSTACK] SOURCES ... CASES ...
#                    [LIBRARIES ...] [ENVIRONMENT ...] [TIMEOUT 240])
# A test of pages offscreen in Qt Quick, against the app library (and, with DEVSTACK, a dev stack
# started by the test; left out of builds without it). A macro: the coroutine flags are set for the
# calling folder.
macro(vantra_add_ui_test)
  find_package(Qt6 REQUIRED COMPONENTS Quick)
  find_package(QCoro6 REQUIRED COMPONENTS Core Network Qml Quick)
  qcoro_enable_coroutines()
  _vantra_add_ui_test(${ARGN})
endmacro()

function(_vantra_add_ui_test)
  cmake_parse_arguments(U "DEVSTACK" "NAME;MODULE;TIMEOUT" "SOURCES;LIBRARIES;CASES;ENVIRONMENT" ${ARGN})
  if(NOT U_NAME)
    set(U_NAME tst_${U_MODULE}_ui)
  endif()
  set(libraries app Qt6::Quick ${U_LIBRARIES})
  if(U_DEVSTACK)
    if(NOT TARGET vantra_devstack_fixture)
      return()
    endif()
    list(APPEND libraries vantra_devstack_fixture)
  endif()
  set(timeout "")
  if(U_TIMEOUT)
    set(timeout TIMEOUT ${U_TIMEOUT})
  endif()
  vantra_add_qtest(NAME ${U_NAME} LABEL ui MODULE ${U_MODULE}
    SOURCES ${U_SOURCES}
    LIBRARIES ${libraries}
    ENVIRONMENT ${U_ENVIRONMENT}
    ${timeout}
    CASES ${U_CASES})
  if(TARGET ${U_NAME})
    # Tests read better with plain string literals than the app's strict casts allow.
    target_compile_options(${U_NAME} PRIVATE -UQT_NO_CAST_FROM_ASCII)
  endif()
endfunction()

function(vantra_register_cases target)
  set_property(GLOBAL APPEND PROPERTY VANTRA_QTEST_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY VANTRA_QTEST_CASES_${target} ${ARGN})
endfunction()

function(_vantra_add_case_checks)
  get_property(targets GLOBAL PROPERTY VANTRA_QTEST_TARGETS)
  if(NOT targets)
    return()
  endif()
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    get_property(cases GLOBAL PROPERTY VANTRA_QTEST_CASES_${target})
    string(REPLACE ";" "," cases "${cases}")
    add_test(NAME meta/${target}/every_case_registered
      COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${target}> -DCASES=${cases}
              -P ${CMAKE_SOURCE_DIR}/cmake/VantraCheckCases.cmake)
    set_tests_properties(meta/${target}/every_case_registered PROPERTIES
      LABELS meta TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vantra_add_case_checks)
