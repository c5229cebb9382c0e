#pragma once
// The shell's gate in front of every page call: plugin commands always pass through the access policy,
// the application's own commands only when they come from somewhere other than the local origin.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/access_policy.h"

namespace context {

// The grants the call runs with (empty for an application command that is exempt from the check), or
// the shell's refusal text naming the command. A refused call must not run.
memoquill::Result<std::vector<const CommandGrant*>> check_page_call(const AccessPolicy& policy,
                                                                    const shell::CallSite& call);

}  // namespace context
