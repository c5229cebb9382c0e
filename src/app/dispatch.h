#pragma once
// The one door through which the page's calls reach the back end.

#include "app/command.h"
#include "shell/invoke.h"

namespace memoquill::app {

// Takes a call of one of the application's commands and settles it exactly once: before returning
// for the at-once commands, when its task ends for the task commands. Answers false, leaving the
// call untouched, for any other name.
bool dispatch_command(shell::Invoke& call);

// Runs `command` for the call: to completion now, or, for a task command, moved whole into a task
// that reads the arguments, runs the command and settles the call. An exception in the command
// settles the call as a rejection.
void run_command(const Command& command, shell::Invoke& call);

}  // namespace memoquill::app
