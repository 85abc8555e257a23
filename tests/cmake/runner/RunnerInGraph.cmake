cmake_minimum_required(VERSION 3.20)
# Checks that building the Kestrix target builds Kestrix-taskrun, and in the
# program's folder: ninja lists every input the target needs.
#   -D NINJA=<ninja> -D BUILD_DIR=<build folder> -D RUNNER=<runner file> -D PROGRAM=<Kestrix file>
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs Kestrix
                OUTPUT_VARIABLE inputs ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t inputs Kestrix failed (${status}): ${errors}")
endif()
file(RELATIVE_PATH runner ${BUILD_DIR} ${RUNNER})
string(REPLACE "\n" ";" lines "${inputs}")
if(NOT runner IN_LIST lines)
  message(FATAL_ERROR "Building the target Kestrix does not build ${runner}; its inputs:\n${inputs}")
endif()
get_filename_component(runner_dir ${RUNNER} DIRECTORY)
get_filename_component(program_dir ${PROGRAM} DIRECTORY)
if(NOT runner_dir STREQUAL program_dir)
  message(FATAL_ERROR "Kestrix-taskrun (${RUNNER}) is not beside Kestrix (${PROGRAM})")
endif()
message(STATUS "Building Kestrix builds ${runner} beside it")
