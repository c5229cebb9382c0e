#pragma once
// The note files: one Markdown file per book in the notes folder, to which every new note is
// appended once as a block with a date line.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/records.h"
#include "commands/synced_ids.h"

namespace memoquill {

// What one save wrote: the notes file by file (within a file in the answer's order), and their ids
// in the same order.
struct SavedNotes {
  std::vector<Note> notes;
  std::vector<std::string> ids;
};

// The notes whose id is not in the set, in their order.
std::vector<Note> filter_unsynced_notes(std::vector<Note> notes, const SyncedIds& synced);

// The book name with each of  " * / : < > ? \ |  replaced by "_"; the file is this plus ".md".
std::string sanitize_file_name(std::string_view book_name);

// The "date_time" part of a block's date line, derived from `created_at` (empty when absent).
std::string date_stamp(std::string_view created_at);

// Appends one note's block: separator, date line, the content, a line feed.
void append_note_block(std::string& text, const Note& note);

// Appends every note whose id is not in `synced` to its book's file in `notes_dir` (created when
// missing). Nothing is touched when no note is new. Writes its diagnostic lines.
Result<SavedNotes> save_notes_to_local(std::vector<Note> notes, const std::string& notes_dir,
                                       const SyncedIds& synced);

// The same, filling `written` file by file as each file is written: when a file fails, `written`
// holds exactly what the files before it received, so that the caller can still record those ids.
Result<void> save_notes_to_local_into(std::vector<Note> notes, const std::string& notes_dir,
                                      const SyncedIds& synced, SavedNotes& written);

// The same for a caller that left the notes of `synced` out already: `received` is the number of
// notes that the answer held, for the first diagnostic line.
Result<void> save_notes_to_local_into(std::vector<Note> notes, std::size_t received,
                                      const std::string& notes_dir, const SyncedIds& synced,
                                      SavedNotes& written);

}  // namespace memoquill
