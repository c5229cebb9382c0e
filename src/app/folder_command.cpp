#include "app/folder_command.h"

#include "notes/folder_choice.h"

namespace memoquill::app {

Result<std::string> select_notes_dir_command(shell::AppHandle& app, const CommandArgs&) {
  auto folder = select_notes_dir(app);
  if (!folder) return std::move(folder).take_error();
  if (!*folder) return std::string("null");
  return nlohmann::json{{"path", **folder}}.dump();  // the folder text is valid UTF-8 already
}

}  // namespace memoquill::app
