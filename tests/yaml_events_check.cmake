# Runs yaml-events on a file holding each kind of node and on a broken file: the events must match
# tests/yaml_events/test.event, the broken file must give "line:column: message" and status 1.
execute_process(COMMAND ${YAML_EVENTS} ${CASE_DIR}/in.yaml OUTPUT_VARIABLE events RESULT_VARIABLE status)
file(READ ${CASE_DIR}/test.event expected)
if(NOT status EQUAL 0 OR NOT events STREQUAL expected)
    message(FATAL_ERROR "yaml-events on ${CASE_DIR}: status ${status}, printed:\n${events}")
endif()
set(broken ${CMAKE_CURRENT_BINARY_DIR}/broken.yaml)
file(WRITE ${broken} "key: [a, b\nother: 1\n")
execute_process(COMMAND ${YAML_EVENTS} ${broken} ERROR_VARIABLE message RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT message MATCHES "^[0-9]+:[0-9]+: .+")
    message(FATAL_ERROR "yaml-events on a broken file: status ${status}, said: ${message}")
endif()
