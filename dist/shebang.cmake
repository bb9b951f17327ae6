# Copies the script INPUT to OUTPUT with its first line naming INTERPRETER,
# so that an installed script does not run whichever interpreter comes
# first on the PATH.
#   cmake -DINPUT=... -DOUTPUT=... -DINTERPRETER=... -P shebang.cmake
file(READ "${INPUT}" script)
if(NOT script MATCHES "^#!")
  message(FATAL_ERROR "${INPUT} does not start with #!")
endif()
string(REGEX REPLACE "^#![^\n]*" "#!${INTERPRETER}" script "${script}")
file(WRITE "${OUTPUT}" "${script}")
