# Runs the tool with standard input and output redirected to files and
# compares the output with a file: bytes must pass through unchanged.
#   -DTOOL=... -DEMULATOR=... -DARGS=a|b|c -DIN=file -DOUT=file -DEXPECT=file
string(REPLACE "|" ";" _args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${TOOL} ${_args} INPUT_FILE ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tool failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${EXPECT}")
endif()
