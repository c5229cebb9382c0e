#pragma once
// The page commands that talk to the notes service, as rows of the command table.

#include "app/command.h"

namespace memoquill::app {

void sync_notes_command(std::shared_ptr<shell::AppHandle> app, const CommandArgs& args, Settle settle);
void bind_device_command(std::shared_ptr<shell::AppHandle> app, const CommandArgs& args, Settle settle);

}  // namespace memoquill::app
