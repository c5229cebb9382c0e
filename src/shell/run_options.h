#pragma once
// What the command line asks of the shell.

namespace shell {

struct RunOptions {
  // Lets a WebDriver session take the window over.
  bool automation = false;
};

// Builds with automation let a WebDriver session in when the driver passes "--automation"; every
// other build reads no argument at all.
RunOptions run_options_from(int argc, const char* const* argv);

}  // namespace shell
