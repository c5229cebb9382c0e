#pragma once
// The page command of the folder choice, as a row of the command table.

#include "app/command.h"

namespace memoquill::app {

Result<std::string> select_notes_dir_command(shell::AppHandle& app, const CommandArgs& args);

}  // namespace memoquill::app
