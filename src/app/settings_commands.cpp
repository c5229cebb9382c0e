/*
 * Page commands over the settings store. Each passes its handler's failure through unchanged and
 * turns a success into JSON text.
 */
#include "app/settings_commands.h"

#include "notes/settings.h"

namespace memoquill::app {

Result<std::string> read_config_command(shell::AppHandle& app, const CommandArgs&) {
  auto settings = read_config(app);
  if (!settings) return std::move(settings).take_error();
  // When no configuration is stored, the answer is the JSON text null rather than an error.
  if (!*settings) return std::string("null");
  return json_answer(app_config_to_json(**settings));
}

Result<std::string> unbind_device_command(shell::AppHandle& app, const CommandArgs&) {
  return null_answer(unbind_device(app));
}

Result<std::string> save_notes_dir_command(shell::AppHandle& app, const CommandArgs& args) {
  auto notes_dir = args.text("notesDir");
  // A missing or non-string notesDir fails before anything is saved.
  if (!notes_dir) return std::move(notes_dir).take_error();
  return null_answer(save_notes_dir(app, *notes_dir));
}

}  // namespace memoquill::app
