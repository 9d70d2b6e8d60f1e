# Tests of programs that need an X display.
#
#   sonaplex_add_xvfb_test(NAME <test> COMMAND <program> [args...]
#                          [CAPTURE <png> [PROBES <x,y=#RRGGBB;...>]] [SCREEN <WxH>]
#                          [SETTLE_SECONDS <n>] [TIMEOUT <s>])
#
# Runs the command on a private Xvfb server of its own (which picks a free display itself, so
# tests side by side never share one; prepared for JUCE's windows by tools/xvfb_prepare) with HOME and the XDG folders in a fresh temporary folder.
# Without CAPTURE the command's exit status is the test's. With CAPTURE the program is left
# running until it signals readiness (it gets the path of a file to create in
# SONAPLEX_READY_FILE; the test fails when none comes within SETTLE_SECONDS, 60 by default),
# the X screen is captured with imagemagick's `import` into <png> (with PROBES, again and
# again until those pixels show, as an OpenGL frame drawn after the signal does), and the
# program is asked to stop (SIGTERM); the test fails when the program exits early or the
# capture is not a readable image. Tests that drive a program through its window share the
# helpers of tests/support/ProgramOnX.sh.

set(SONAPLEX_XVFB_RUNNER "${CMAKE_CURRENT_LIST_DIR}/run-under-xvfb.sh")
set(SONAPLEX_PROGRAM_ON_X "${CMAKE_CURRENT_LIST_DIR}/../tests/support/ProgramOnX.sh")
find_program(SONAPLEX_XVFB Xvfb)
find_program(SONAPLEX_IMPORT import)

function(sonaplex_add_xvfb_test)
    cmake_parse_arguments(ARG "" "NAME;CAPTURE;SCREEN;SETTLE_SECONDS;TIMEOUT" "COMMAND;PROBES" ${ARGN})
    # A test that needs a display says so in its name.
    if(NOT ARG_NAME MATCHES "UnderXvfb$")
        message(FATAL_ERROR "${ARG_NAME}: the name of a test on a private X server ends in UnderXvfb")
    endif()
    if(NOT ARG_SCREEN)
        set(ARG_SCREEN 1024x768)
    endif()
    if(NOT ARG_SETTLE_SECONDS)
        set(ARG_SETTLE_SECONDS 60)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    if(NOT SONAPLEX_XVFB OR (ARG_CAPTURE AND NOT SONAPLEX_IMPORT))
        message(WARNING "${ARG_NAME} needs Xvfb and imagemagick (tools/install-deps.sh): not registered")
        return()
    endif()

    # Spaces between the probes: a ";" would split the test's environment.
    string(REPLACE ";" " " probes "${ARG_PROBES}")
    add_test(NAME ${ARG_NAME}
        COMMAND sh "${SONAPLEX_XVFB_RUNNER}" "$<TARGET_FILE:sonaplex_xvfb_prepare>" "${ARG_SCREEN}" "${ARG_CAPTURE}"
                "${ARG_SETTLE_SECONDS}" ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "SONAPLEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;SONAPLEX_PROGRAM_ON_X=${SONAPLEX_PROGRAM_ON_X};SONAPLEX_CAPTURE_PROBES=${probes}")
endfunction()

# A sanitizer's build runs each program several times slower: the bounds of the calling
# directory's tests grow alike (the waits inside the shell tests grow by SONAPLEX_WAIT_SECONDS and
# SONAPLEX_RUN_SECONDS, which tools/sanitize.sh sets). Called at the end of a tests' CMakeLists.
function(sonaplex_scale_timeouts_for_sanitizers)
    if(NOT SONAPLEX_SANITIZER)
        return()
    endif()
    get_property(names DIRECTORY PROPERTY TESTS)
    foreach(name IN LISTS names)
        get_test_property(${name} TIMEOUT timeout)
        if(timeout)
            math(EXPR timeout "${timeout} * 3")
            set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
        endif()
    endforeach()
endfunction()
