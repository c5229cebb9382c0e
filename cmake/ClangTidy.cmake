# clang-tidy over the project's own sources (src/ and tools/, as .clang-tidy configures it): the ctest
# entry clang_tidy, label tidy. The sanitizer build compiles the same sources, so it turns this off.
option(MEMOQUILL_TIDY "Check the project's sources with clang-tidy (ctest label tidy)" ON)
if(NOT MEMOQUILL_TIDY)
  return()
endif()

# 16, not Debian's default 14: libstdc++'s std::source_location needs a builtin that 14 lacks.
find_program(MEMOQUILL_CLANG_TIDY NAMES clang-tidy-16 REQUIRED)
find_program(MEMOQUILL_RUN_CLANG_TIDY NAMES run-clang-tidy-16 REQUIRED)

# The runner takes a regular expression over the compilation database; generated sources live in
# the build tree and stay out.
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" source_dir_pattern "${PROJECT_SOURCE_DIR}")
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
add_test(NAME clang_tidy
  COMMAND ${MEMOQUILL_RUN_CLANG_TIDY} -clang-tidy-binary ${MEMOQUILL_CLANG_TIDY} -p ${PROJECT_BINARY_DIR}
          -quiet -j ${cores} "^${source_dir_pattern}/(src|tools)/.*\\.cpp$")
# About 10 min of CPU in all; the limit leaves room for a machine busy with other builds.
set_tests_properties(clang_tidy PROPERTIES LABELS tidy PROCESSORS ${cores} TIMEOUT 3600)
