#pragma once
// The application builder: plugins and the command handler, then run with the context.

#include <memory>
#include <vector>

#include "base/result.h"
#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/plugin.h"
#include "shell/run_options.h"

namespace shell {

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // Replaces the default handler, which takes no call.
  Builder& invoke_handler(CommandHandler handler);

  // Builds the application (window "main" with the page) and runs the event loop on this thread.
  // When the application exits the shell ends the process with exit code 0; it returns only with
  // the error when the application cannot be built or started. Implemented by the platform back end.
  memoquill::Result<void> run(ShellContext context, RunOptions options = {}) &&;

 private:
  // For run(), which hands both to the back end's application.
  std::vector<std::unique_ptr<Plugin>> take_plugins() { return std::move(plugins_); }
  CommandHandler take_handler() { return std::move(handler_); }

  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_ = [](Invoke&) { return false; };
};

}  // namespace shell
