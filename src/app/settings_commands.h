#pragma once
// The page commands of the settings store, as rows of the command table.

#include "app/command.h"

namespace memoquill::app {

Result<std::string> read_config_command(shell::AppHandle& app, const CommandArgs& args);
Result<std::string> unbind_device_command(shell::AppHandle& app, const CommandArgs& args);
Result<std::string> save_notes_dir_command(shell::AppHandle& app, const CommandArgs& args);

}  // namespace memoquill::app
