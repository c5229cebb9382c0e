#pragma once
// The synced-id store: the ids of the notes already appended to the note files, kept in
// synced_notes.txt (one id a line) in the application configuration folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.h"
#include "shell/app_handle.h"

namespace memoquill {

// Exact, byte-for-byte membership; nothing depends on the iteration order.
using SyncedIds = std::unordered_set<std::string>;

// The path of synced_notes.txt (the folder is created when missing).
Result<std::filesystem::path> synced_ids_file_path(const shell::AppHandle& app);

// The stored set; an absent file gives an empty set.
Result<SyncedIds> load_synced_ids(const shell::AppHandle& app);

// Replaces the whole file with the set.
Result<void> save_synced_ids(const shell::AppHandle& app, const SyncedIds& ids);

// Adds the id of every line of `text` that is not blank, trimmed of Unicode White_Space.
void collect_synced_ids(std::string_view text, SyncedIds& ids);

// Every id followed by a line feed.
std::string join_synced_ids(const SyncedIds& ids);

}  // namespace memoquill
