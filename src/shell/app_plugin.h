#pragma once
// The app plugin, one of the shell's core plugins: the application's read-only facts for the page
// ("plugin:app|version", "|name", "|identifier" and the shell's own version). Its other commands
// are not provided by this shell and answer so.

#include <memory>
#include <string>
#include <string_view>

#include "shell/plugin.h"

namespace shell {

// The command that answers the shell's version, and that version.
inline constexpr std::string_view kShellVersionCommand = "memoquill_shell_version";
inline constexpr std::string_view kShellVersion = "1.0.0";

// What the application tells of itself: the package information's name and version, and the
// identifier that names its per-user folders.
struct AppFacts {
  std::string name;
  std::string version;
  std::string identifier;
};

std::unique_ptr<Plugin> make_app_plugin(AppFacts facts);

}  // namespace shell
