#pragma once
// The application's commands. To add one: write its body (a CommandBody, or an AsyncCommandBody
// for a task that waits for the network) in a file of its own,
// include its header here and add its row.

#include <array>

#include "app/command.h"
#include "app/folder_command.h"
#include "app/service_commands.h"
#include "app/settings_commands.h"

namespace memoquill::app {

inline constexpr std::array kCommands = {
    Command{"read_config", RunMode::at_once, &read_config_command},
    Command{"unbind_device", RunMode::at_once, &unbind_device_command},
    Command{"save_notes_dir", RunMode::at_once, &save_notes_dir_command},
    Command{"select_notes_dir", RunMode::task, &select_notes_dir_command},
    Command{"sync_notes", RunMode::task, nullptr, &sync_notes_command},
    Command{"bind_device", RunMode::task, nullptr, &bind_device_command},
};

}  // namespace memoquill::app
