#pragma once
// A shell plugin: a named group of commands that the page calls as "plugin:<name>|<command>".

#include <string_view>

#include "shell/dialogs.h"
#include "shell/invoke.h"

namespace shell {

// What a plugin may use of the running application. Main thread only.
struct PluginHost {
  NativeDialogs& dialogs;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called on the main thread with the command name after "plugin:<name>|". Answers true when it
  // took the call (and so settles it); false lets the shell answer with its not-found text.
  virtual bool handle(std::string_view command, Invoke& call, PluginHost& host) = 0;
};

}  // namespace shell
