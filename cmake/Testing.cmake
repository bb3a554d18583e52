# Helpers to register tests with CTest.

# pp_add_qtest(<name> SOURCES ... [LIBRARIES ...] [WINE_PREFIX] [LABELS ...])
# A Qt Test executable registered as one CTest test. WINE_PREFIX makes the
# test depend on the fixture that creates a template Wine prefix with
# wineboot; the test finds it in the environment variable PP_TEST_WINEPREFIX
# and must copy it before changing anything.
function(pp_add_qtest name)
    cmake_parse_arguments(ARG "WINE_PREFIX" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    set(env "QT_QPA_PLATFORM=offscreen")
    if(ARG_WINE_PREFIX)
        list(APPEND env "PP_TEST_WINEPREFIX=${PP_TEST_WINEPREFIX}")
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix)
        list(APPEND ARG_LABELS wine)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()

# pp_add_plain_test(<name> SOURCES ... [LIBRARIES ...]): a test without Qt.
function(pp_add_plain_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
endfunction()

# pp_add_gui_test(<name> SOURCES ... [LIBRARIES ...] [NO_TRAY] [WINE_PREFIX]
#                 [TIMEOUT s] [LABELS ...])
# A Qt Test executable run on the real xcb platform under its own Xvfb
# display (tests/support/run-gui-test.sh), with the tray host trayer unless
# NO_TRAY. The test finds the desktop program in PP_PEAKPACEPC.
function(pp_add_gui_test name)
    cmake_parse_arguments(ARG "NO_TRAY;WINE_PREFIX" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets pp_guitestsupport ${ARG_LIBRARIES})
    set(script ${PROJECT_SOURCE_DIR}/tests/support/run-gui-test.sh)
    if(ARG_NO_TRAY)
        add_test(NAME ${name} COMMAND ${script} --no-tray -- $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name}
                 COMMAND ${script} --tray-wait $<TARGET_FILE:pp_traywait> -- $<TARGET_FILE:${name}>)
        add_dependencies(${name} pp_traywait)
    endif()
    set(env "QT_QPA_PLATFORM=xcb;PP_PEAKPACEPC=$<TARGET_FILE:PeakPacePC>")
    if(ARG_WINE_PREFIX)
        list(APPEND env "PP_TEST_WINEPREFIX=${PP_TEST_WINEPREFIX}")
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix)
        list(APPEND ARG_LABELS wine)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "gui;${ARG_LABELS}")
    add_dependencies(${name} PeakPacePC)
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()
