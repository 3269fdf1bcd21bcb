# Runs CHECKER TEXTS and expects exit status 1 and exactly the lines of EXPECTED on stderr.
execute_process(COMMAND ${CHECKER} ${TEXTS} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "glyph check exited with ${rc}, expected 1; its messages:\n${err}")
endif()
if(NOT err STREQUAL expected)
  message(FATAL_ERROR "glyph check messages differ.\nGot:\n${err}\nExpected:\n${expected}")
endif()
