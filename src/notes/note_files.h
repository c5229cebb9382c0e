#pragma once
// The note files: one Markdown file per book in the notes folder, to which every new note is
// appended once as a block with a date line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "notes/records.h"
#include "notes/synced_ids.h"

namespace memoquill {

// Where a note's block stands or is about to be written: its file, the byte at which it begins
// and, for a block about to be appended, how many blocks stand before it there.
struct BlockPlace {
  std::string id;
  std::string book_name;
  std::filesystem::path file;
  std::uint64_t offset = 0;
  std::uint64_t blocks_before = 0;
};

// What one save wrote: the notes file by file (within a file in the answer's order), their ids and
// the places where their blocks went in the same order, and the failure that ended it early. After
// a failure the lists hold exactly what the files before the failing one received, so that the
// caller can still record those ids.
struct SavedNotes {
  std::vector<Note> notes;
  std::vector<std::string> ids;
  std::vector<BlockPlace> places;
  std::optional<std::string> failure;
};

struct SaveNotesOptions {
  // How many notes the answer held, when the caller left out those of `synced` already; the first
  // diagnostic line counts them. By default the notes given.
  std::optional<std::size_t> received;
  // Told where every block will go once the new notes are known, before the first file is
  // written, in the order of writing; not called when no note is new. A file reached under two
  // names (a link, a folder that ignores letter case) is one file here. Its failure ends the save,
  // with its text, before anything is written. When a book's file cannot be looked at or read
  // (other than for being absent), the places end before that book, and the save stops there with
  // "读取文件失败: …" (before telling, when it is the first).
  std::function<Result<void>(const std::vector<BlockPlace>&)> before_writing;
};

// The notes whose id is not in the set, in their order.
std::vector<Note> filter_unsynced_notes(std::vector<Note> notes, const SyncedIds& synced);

// The book name with each of  " * / : < > ? \ |  replaced by "_"; the file is this plus ".md".
std::string sanitize_file_name(std::string_view book_name);

// The file of a book in the notes folder.
std::filesystem::path note_file_path(const std::string& notes_dir, std::string_view book_name);

// The "date_time" part of a block's date line, derived from `created_at` (empty when absent).
std::string date_stamp(std::string_view created_at);

// Appends one note's block: separator, date line, the content, a line feed.
void append_note_block(std::string& text, const Note& note);

// True when the note's block stands in `file` from byte `offset` on, byte for byte; false when
// there is no such file. Fails with the system's error text when the file cannot be read.
Result<bool> block_stands_at(const std::filesystem::path& file, std::uint64_t offset, const Note& note);

// How many blocks `text` holds, counted by the separator and date-line start that begins each.
std::size_t count_blocks(std::string_view text);

// The file that a path reaches, as a key: its device and inode (links followed), or the path text
// when nothing stands there. Two names of one file give one key. Fails with the system's error
// text when the path cannot be looked at.
Result<std::string> file_key(const std::filesystem::path& path);

// Appends every note whose id is not in `synced` to its book's file in `notes_dir` (created when
// missing), file by file, each file replaced whole. Nothing is touched when no note is new. Writes
// its diagnostic lines.
SavedNotes save_notes_to_local(std::vector<Note> notes, const std::string& notes_dir, const SyncedIds& synced,
                               const SaveNotesOptions& options = {});

}  // namespace memoquill
