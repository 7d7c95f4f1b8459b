# A crash in a test program must end it at once with a failure. Runs
# PROGRAM (through EMULATOR, a list, where given), which crashes, and fails
# unless it ended with a non-zero exit code and no debugger's report: Wine
# set up to start its debugger on a crash (winedbg --auto) prints a
# backtrace, holds the program, and may then end it with exit code 0.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
                TIMEOUT 20)
if(NOT output MATCHES "writing to a page that allows no access")
  message(FATAL_ERROR "the program did not come to its crash (${result}):\n${output}")
endif()
if(output MATCHES "Backtrace:|Register dump:")
  message(FATAL_ERROR "a debugger took the crash:\n${output}")
endif()
if(result STREQUAL "0" OR NOT result MATCHES "^-?[0-9]+$")
  message(FATAL_ERROR "the crash did not end the program with a failure (${result}):\n${output}")
endif()
message(STATUS "the crash ended the program with exit code ${result}")
