#pragma once
// The application's commands. To add one: write its body (a CommandBody) in a file of its own,
// include its header here and add its row.

#include <array>

#include "app/command.h"
#include "app/folder_command.h"
#include "app/settings_commands.h"

namespace memoquill::app {

inline constexpr std::array kCommands = {
    Command{"read_config", RunMode::at_once, &read_config_command},
    Command{"unbind_device", RunMode::at_once, &unbind_device_command},
    Command{"save_notes_dir", RunMode::at_once, &save_notes_dir_command},
    Command{"select_notes_dir", RunMode::task, &select_notes_dir_command},
};

}  // namespace memoquill::app
