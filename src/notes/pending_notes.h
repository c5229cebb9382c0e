#pragma once
// The record of a sync's writing: where the blocks of the notes that it is about to append will
// stand, kept in pending_notes.json in the application configuration folder from just before the
// first note file is written until synced_notes.txt names those notes. A sync cut short (a kill, a
// crash, the power going) leaves it behind, and so does one that wrote a note whose id it could not
// record yet (another note with that id is still to write); the next sync tells by it, for exactly
// those notes, whether their blocks already stand in their files, so that none is appended twice.

#include <string>
#include <vector>

#include "base/result.h"
#include "notes/note_files.h"
#include "notes/records.h"
#include "notes/synced_ids.h"
#include "shell/app_handle.h"

namespace memoquill {

// Replaces the record with the blocks about to be appended, in the order of writing (as
// save_notes_to_local tells them), and the blocks that stand written at their places while their
// ids wait for another note; fails with "写入已同步ID文件失败: …" when it cannot.
Result<void> record_pending_blocks(const shell::AppHandle& app, const std::vector<BlockPlace>& appending,
                                   const std::vector<BlockPlace>& standing = {});

// Removes the record, once synced_notes.txt names its notes (or nothing was written).
void forget_pending_blocks(const shell::AppHandle& app);

// Finishes what a sync cut short began: of the `fresh` notes (none of them in `synced`), those
// whose blocks the record names and that stand in their files leave `fresh`. An id is recorded in
// `synced` and synced_notes.txt only when every fresh note that carries it stands written; the
// places of the other notes that stand are answered, and the record then holds just them (else it
// goes). A recorded block counts where the record put it, or, for blocks appended at a file's end,
// still whole and in order at the file's end when the text above them changed. Without a record,
// or with one that does not read as a record, nothing changes. Fails with "读取已同步ID文件失败: …"
// when the record cannot be looked at or read, with "读取文件失败: …" (nothing changed) when a book
// file it names cannot be looked at or read other than for being absent, and with the text of
// save_synced_ids, keeping the record each time.
Result<std::vector<BlockPlace>> settle_cut_short_sync(const shell::AppHandle& app,
                                                      const std::string& notes_dir, std::vector<Note>& fresh,
                                                      SyncedIds& synced);

}  // namespace memoquill
