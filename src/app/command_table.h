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
    Command{"read_config", AtOnce{&read_config_command}},
    Command{"unbind_device", AtOnce{&unbind_device_command}},
    Command{"save_notes_dir", AtOnce{&save_notes_dir_command}},
    Command{"select_notes_dir", InTask{&select_notes_dir_command}},
    Command{"sync_notes", AsyncTask{&sync_notes_command}},
    Command{"bind_device", AsyncTask{&bind_device_command}},
};

}  // namespace memoquill::app
