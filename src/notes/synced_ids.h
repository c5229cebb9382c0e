#pragma once
// The synced-id store: the ids of the notes already appended to the note files, kept in
// synced_notes.txt (one id a line) in the application configuration folder. An id that a line
// cannot give back (empty, holding a line feed, White_Space at either end) is kept whole in
// synced_notes_extra.json beside it, a JSON array of texts, so that its note is not appended again
// on every sync; the file exists only once such an id was recorded.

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

// Replaces the whole file (and, when the set holds ids that do not fit a line, the side file) with
// the set.
Result<void> save_synced_ids(const shell::AppHandle& app, const SyncedIds& ids);

// True when the id reads back from its line of synced_notes.txt as itself.
bool fits_id_line(std::string_view id);

// Adds the id of every line of `text` that is not blank, trimmed of Unicode White_Space.
void collect_synced_ids(std::string_view text, SyncedIds& ids);

// Every id that fits a line, followed by a line feed.
std::string join_synced_ids(const SyncedIds& ids);

// Adds the ids of the side file's text; fails when it is not a JSON array of texts.
Result<void> collect_extra_synced_ids(std::string_view text, SyncedIds& ids);

// The side file's text: the ids that do not fit a line; empty when there are none.
std::string join_extra_synced_ids(const SyncedIds& ids);

}  // namespace memoquill
