/*
 * Reads the command line into RunOptions; only automation builds look at arguments, and only for
 * an exact "--automation".
 */
#include "shell/run_options.h"

#include <string_view>

namespace shell {

RunOptions run_options_from([[maybe_unused]] int argc, [[maybe_unused]] const char* const* argv) {
  RunOptions options;
#ifdef MEMOQUILL_AUTOMATION
  // argv[0] is the program's name.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
#endif
  return options;
}

}  // namespace shell
