/*
 * Answers the page's app plugin commands from facts fixed at construction. handle picks the string
 * by command name and resolves with it as a JSON string, or rejects the call with the
 * not-implemented text. It returns true in both cases, so every command routed to this plugin is
 * claimed here.
 */
#include "shell/app_plugin.h"

#include "shell/errors.h"
#include "shell/json_text.h"

namespace shell {

namespace {

class AppPlugin final : public Plugin {
 public:
  explicit AppPlugin(AppFacts facts) : facts_(std::move(facts)) {}

  std::string_view name() const override { return "app"; }

  bool handle(std::string_view command, Invoke& call, PluginHost&) override {
    // A pointer picks the answer without copying it; any other command gets nullptr.
    const std::string* answer = command == "version"              ? &facts_.version
                                : command == "name"               ? &facts_.name
                                : command == "identifier"         ? &facts_.identifier
                                : command == kShellVersionCommand ? &shell_version_
                                                                  : nullptr;
    // The access policy has let the call through, so the command exists; this shell lacks it.
    if (answer == nullptr) {
      // The text names the call's own command field, not the short name matched above.
      call.responder->reject(json_string(command_not_implemented_text(call.command)));
    } else {
      call.responder->resolve(json_string(*answer));
    }
    return true;
  }

 private:
  AppFacts facts_;
  // The shell version is kept as a std::string so that it can be pointed at like the facts.
  std::string shell_version_{kShellVersion};
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin(AppFacts facts) {
  return std::make_unique<AppPlugin>(std::move(facts));
}

}  // namespace shell
