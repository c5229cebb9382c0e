#pragma once
// What the shell takes from the application context to build and run the application.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access.h"
#include "shell/page_files.h"
#include "shell/window_config.h"

namespace shell {

struct ShellContext {
  std::string product_name;
  std::string identifier;  // names the per-user application folders
  // The package information, which answers the page's questions for the application's name and
  // version (the app plugin).
  std::string package_name;
  std::string package_version;
  std::vector<WindowConfig> windows;
  std::optional<RgbaImage> default_window_icon;
  // Added in order to the start-up scripts of every web view (top frame, document start).
  std::vector<std::string_view> init_scripts;
  std::shared_ptr<const PageFileProvider> pages;
  std::shared_ptr<const AccessGate> access;
};

}  // namespace shell
