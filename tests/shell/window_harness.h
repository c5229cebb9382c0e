#pragma once
// Runs a test page in the real window under the X display of the test, with test commands
// behind the bridge, and hands back what the page reported.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "shell/access.h"
#include "shell/gtk/application.h"

namespace shell::testing {

using Json = nlohmann::json;

// Page files from plain bodies, compressed with brotli as the program stores them.
class TestPages final : public PageFileProvider {
 public:
  explicit TestPages(const std::map<std::string, std::string>& files);
  // Serves one stored body under a second path.
  void alias(const std::string& path, const std::string& existing);
  std::optional<std::string_view> compressed(std::string_view path) const override;

 private:
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files_;
};

// Allows application commands from the local origin and the listed plugin commands from it.
class TestGate final : public AccessGate {
 public:
  explicit TestGate(std::set<std::string, std::less<>> plugin_commands)
      : allowed_(std::move(plugin_commands)) {}
  bool permits(const CallSite& call) const override;

 private:
  std::set<std::string, std::less<>> allowed_;
};

struct PageRun {
  Json report;                       // the arguments of the page's "report" call
  std::multiset<std::string> calls;  // every command name that reached the test handler
  bool timed_out = false;
};

class WindowHarness {
 public:
  WindowHarness();
  ~WindowHarness();

  std::map<std::string, std::string> files;  // "/index.html" and the rest
  std::map<std::string, std::string> aliases;
  std::set<std::string, std::less<>> allowed_plugin_commands{"plugin:dialog|message", "plugin:app|version"};
  // Extra test commands; answer true when taken.
  std::function<bool(Invoke&)> extra;
  // Called on the main thread once the window is shown, before the page reports.
  std::function<void(gtk::Application&)> on_started;
  // Called on the main thread when the page reports, before the window is closed.
  std::function<void(gtk::Application&)> on_report;

  // Runs the page until it calls "report" (or 60 s pass) and closes the window.
  PageRun run();
};

// Runs a command line on a thread of its own (xdotool answering a dialog); its exit code.
int run_command(const std::string& command_line);

}  // namespace shell::testing
