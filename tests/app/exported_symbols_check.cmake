# Checks that the program exports no C++ function of its own. An exported one (an inline function of
# libstdc++ among them) takes the place of a shared library's own copy: JavaScriptCore would then
# run our build of it, sanitizer checks included, on objects it made without type information.
# -DPROGRAM=<executable>
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND nm -D --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}: ${result}")
endif()
# Functions only (T, W, i): data the program copies from a library (vtables, constants) is listed too.
string(REGEX MATCHALL "[^\n]* [TWi] _Z[^\n]*" exported "${symbols}")
if(exported)
  list(LENGTH exported count)
  list(SUBLIST exported 0 5 first)
  message(FATAL_ERROR "${PROGRAM} exports ${count} C++ symbols, e.g. ${first}")
endif()
