# Turns esbuild's output into the form the shell embeds: one line of strict-mode, printable
# ASCII ending in a line feed. Fails the build when the minified text is not a single line.
# Usage: cmake -DINPUT=<esbuild output> -DOUTPUT=<page script> -P finish_script.cmake
file(READ "${INPUT}" text)
string(STRIP "${text}" text)
string(FIND "${text}" "\n" newline)
string(FIND "${text}" "\r" carriage_return)
if(NOT newline EQUAL -1 OR NOT carriage_return EQUAL -1)
  message(FATAL_ERROR "${INPUT}: the minified script spans more than one line (a template literal with a line break?)")
endif()
string(REGEX MATCH "[^ -~]" unexpected "${text}")
if(NOT unexpected STREQUAL "")
  message(FATAL_ERROR "${INPUT}: the minified script holds a character outside printable ASCII")
endif()
if(text STREQUAL "")
  message(FATAL_ERROR "${INPUT}: the minified script is empty")
endif()
file(WRITE "${OUTPUT}" "\"use strict\";${text}\n")
