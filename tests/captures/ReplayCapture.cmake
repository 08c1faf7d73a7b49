# SPDX-License-Identifier: GPL-3.0-or-later
# Replays one capture of tests/captures with halvern-drive and checks the run:
#   NAME.jsonl   the capture
#   NAME.args    the arguments of the recorded run, one per line
#   NAME.out     the standard output it must print (optional)
#   NAME.status  the exit status it must end with (optional, default 0)
# The replay is strict: a command the capture does not hold fails the test.
# cmake -DPROGRAM=halvern-drive -DCAPTURE=tests/captures/NAME.jsonl -P ReplayCapture.cmake
get_filename_component(directory "${CAPTURE}" DIRECTORY)
get_filename_component(name "${CAPTURE}" NAME_WE)
set(base "${directory}/${name}")

if(NOT EXISTS "${base}.args")
    message(FATAL_ERROR "${name}: ${name}.args is missing (the arguments, one per line)")
endif()
file(STRINGS "${base}.args" arguments)
set(expected_status 0)
if(EXISTS "${base}.status")
    file(STRINGS "${base}.status" expected_status LIMIT_COUNT 1)
endif()

execute_process(
    COMMAND "${PROGRAM}" "--emulate=replay:${CAPTURE}" --strict ${arguments}
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)

if(NOT status STREQUAL expected_status)
    message(FATAL_ERROR "${name}: exit status ${status}, expected ${expected_status}\n${errors}")
endif()
if(errors MATCHES "not in the capture")
    message(FATAL_ERROR "${name}: the run sent commands the capture does not hold\n${errors}")
endif()
if(EXISTS "${base}.out")
    file(READ "${base}.out" expected_output)
    if(NOT output STREQUAL expected_output)
        file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${name}.actual" "${output}")
        message(FATAL_ERROR "${name}: the output differs from ${name}.out "
                            "(the output is in ${name}.actual)\n${output}")
    endif()
endif()
message(STATUS "${name}: ${errors}")
