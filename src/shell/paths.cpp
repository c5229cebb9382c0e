#include "shell/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace shell {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string home_dir() {
  if (auto home = env("HOME"); !home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "";
}

// One "/" between the folder and the name unless the folder already ends in "/".
std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.ends_with('/')) joined += '/';
  joined += name;
  return joined;
}

}  // namespace

memoquill::Result<std::filesystem::path> app_config_dir(std::string_view identifier) {
  // Relative values of XDG_CONFIG_HOME are invalid and ignored, as the base-directory rules say.
  if (auto config = env("XDG_CONFIG_HOME"); config.starts_with('/'))
    return std::filesystem::path(join_path(config, identifier));
  auto home = home_dir();
  if (home.empty()) return memoquill::fail("the home folder of the user is unknown");
  return std::filesystem::path(join_path(join_path(home, ".config"), identifier));
}

}  // namespace shell
