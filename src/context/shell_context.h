#pragma once
// Hands the generated context to the shell: its windows, icon and scripts, with the page files and
// the access policy behind the shell's page-file provider and access gate.

#include "context/generated_context.h"
#include "shell/context.h"

namespace context {

shell::ShellContext to_shell_context(GeneratedContext context);

}  // namespace context
