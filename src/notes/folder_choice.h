#pragma once
// The folder choice command: the folder dialog, and the chosen notes folder stored in the settings.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "notes/channel.h"
#include "shell/app_handle.h"

namespace memoquill {

using PickedFolder = std::optional<std::filesystem::path>;

// The folder the dialog starts in: the documents folder, else the home folder, else "/".
std::filesystem::path choose_start_folder(const PickedFolder& documents, const PickedFolder& home);
// The same for this user (the XDG documents folder and the home folder).
std::filesystem::path notes_dir_start_folder();

// A path's bytes as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text_lossy(const std::filesystem::path& path);

// Page command: shows the folder dialog and, when a folder is picked, stores it as the notes folder
// (keeping the pairing code). Nothing when the dialog was closed without a choice, else the folder
// text. Blocks the calling task's thread until the dialog answers.
Result<std::optional<std::string>> select_notes_dir(shell::AppHandle& app);

// Hands the dialog's answer to the waiting command; a command that is gone drops it silently.
void deliver_picked_folder(Channel<PickedFolder>::Sender sender, PickedFolder picked);

}  // namespace memoquill
