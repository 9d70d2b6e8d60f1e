# Runs the finished-thread-locals program under the thread sanitizer with the project's
# suppressions. EXPECTED is "clean" (no report, exit status 0) or the name of our function that the
# report must name.
#   cmake -DPROGRAM=... -DMODULE=... -DMODE=<hand-over|use-after-end> -DEXPECTED=... -P CheckThreadSuppressions.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND "${PROGRAM}" "${MODE}" "${MODULE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message(STATUS "exit status ${status}\n${output}${errors}")
if(status EQUAL 2 OR status EQUAL 3)
    message(FATAL_ERROR "the program could not set the case up")
endif()
if(EXPECTED STREQUAL "clean")
    if(NOT status EQUAL 0 OR errors MATCHES "WARNING: ThreadSanitizer")
        message(FATAL_ERROR "the thread sanitizer reported what the suppressions should pass over")
    endif()
elseif(status EQUAL 0 OR NOT errors MATCHES "WARNING: ThreadSanitizer: (data race|heap-use-after-free)" OR NOT errors MATCHES "${EXPECTED}")
    message(FATAL_ERROR "the thread sanitizer did not report the race in ${EXPECTED}")
endif()
