#include "app/folder_command.h"

#include "commands/folder_choice.h"

namespace memoquill::app {

Result<std::string> select_notes_dir_command(const shell::AppHandle& app, const CommandArgs&) {
  // Opening the dialog is not a change of the handle; the shell's handle is never a const object.
  auto folder = select_notes_dir(const_cast<shell::AppHandle&>(app));
  if (!folder) return std::move(folder).take_error();
  if (!*folder) return std::string("null");
  return nlohmann::json{{"path", **folder}}.dump();  // the folder text is valid UTF-8 already
}

}  // namespace memoquill::app
