# Checks how the case runner meets an emulator whose own exit fails: it runs a case again only on
# Wine's exit-time fault with the program's output intact, at most twice, and says so.
#
# Called with -DTOOL=<executable> -DCASE=<a case folder> -DWORK=<scratch folder> -DRUNNER=<run_case.cmake>.
cmake_policy(SET CMP0007 NEW)  # empty fields stay in the list
set(fault "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `ns != LM_ID_BASE || i == nloaded' failed!")
# name ^ faults ^ text on standard error ^ extra standard output ^ the case passes ^ runs
set(scenarios
    "fault once^1^${fault}^^pass^2"
    "fault twice^2^${fault}^^pass^3"
    "fault three times^3^${fault}^^fail^3"
    "another message with status 127^1^Segmentation fault^^fail^1"
    "the fault with output the program did not write^1^${fault}^stray line^fail^1")
set(faults "")
foreach(scenario IN LISTS scenarios)
    string(REPLACE "^" ";" fields "${scenario}")
    list(GET fields 0 name)
    list(GET fields 1 fault_count)
    list(GET fields 2 fault_text)
    list(GET fields 3 extra_output)
    list(GET fields 4 outcome)
    list(GET fields 5 runs)
    file(REMOVE_RECURSE ${WORK})
    file(MAKE_DIRECTORY ${WORK})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env FAULTS=${fault_count} "FAULT_TEXT=${fault_text}"
                "EXTRA_OUTPUT=${extra_output}" ATTEMPTS=${WORK}/attempts
                ${CMAKE_COMMAND} -DTOOL=${TOOL} -DCASE=${CASE} -DWORK=${WORK}/case/work
                -DEMULATOR=${CMAKE_CURRENT_LIST_DIR}/fake_emulator.sh -P ${RUNNER}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(STRINGS ${WORK}/attempts attempts)
    list(LENGTH attempts attempt_count)
    if((status EQUAL 0) STREQUAL (outcome STREQUAL "fail"))
        string(APPEND faults "${name}: the case should ${outcome}; status ${status}:\n${output}\n")
    endif()
    if(NOT attempt_count EQUAL runs)
        string(APPEND faults "${name}: ${attempt_count} runs, expected ${runs}\n")
    endif()
    math(EXPR reruns "${runs} - 1")
    if(outcome STREQUAL "pass" AND NOT output MATCHES "the case is run again \\(${reruns} of 2\\)")
        string(APPEND faults "${name}: the output does not say the case was run again:\n${output}\n")
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "${faults}")
endif()
