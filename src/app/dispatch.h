#pragma once
// The one door through which the page's calls reach the back end.

#include "shell/invoke.h"

namespace memoquill::app {

// Takes a call of one of the application's commands and settles it exactly once: before returning
// for the at-once commands, when its task ends for the task commands. Answers false, leaving the
// call untouched, for any other name.
bool dispatch_command(shell::Invoke& call);

}  // namespace memoquill::app
