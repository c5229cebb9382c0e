#pragma once
// The path resolver: per-user application folders named by the application identifier.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace shell {

// $XDG_CONFIG_HOME (when set to an absolute path), else the home folder's ".config", joined with
// the identifier. The folder is not created here.
memoquill::Result<std::filesystem::path> app_config_dir(std::string_view identifier);

}  // namespace shell
