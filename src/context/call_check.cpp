/*
 * Decides whether a page call may run and with which grants. Plugin commands, every command when
 * the policy checks app commands, and any call from a non-local origin are looked up with
 * grants_for_call; finding no grant means refusal.
 */
#include "context/call_check.h"

#include "shell/errors.h"

namespace context {

memoquill::Result<std::vector<const CommandGrant*>> check_page_call(const AccessPolicy& policy,
                                                                    const shell::CallSite& call) {
  bool checked = call.command.starts_with("plugin:") || policy.check_app_commands() || !call.origin.local;
  if (!checked) return std::vector<const CommandGrant*>{};
  auto grants = grants_for_call(policy, call.command, call.window_label, call.webview_label, call.origin);
  if (grants.empty()) return memoquill::fail(shell::command_not_allowed_text(call.command));
  return grants;
}

}  // namespace context
