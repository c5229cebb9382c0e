/*
 * Writes the notes that are not yet synced into one Markdown file per book, each new note appended
 * as a dated block after whatever the file already holds. save_notes_to_local_into filters out
 * synced ids, groups the rest by book name, then for each book reads the existing file, appends
 * the blocks and replaces the file whole. A book's notes and ids are added to the caller's
 * SavedNotes only after its file is written, so a failure leaves exactly the earlier books there.
 * Every step writes a diagnostic line through log_line.
 */
#include "commands/note_files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "commands/atomic_file.h"
#include "commands/diagnostics.h"
#include "commands/text_file.h"

namespace memoquill {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "save_notes_to_local: ";

std::string count(std::size_t n) { return std::to_string(n); }

// The system cuts a path at its first NUL byte, so such a name would reach another file than the
// one it names; the file system refuses it instead, as it refuses any name it cannot hold.
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::vector<Note> filter_unsynced_notes(std::vector<Note> notes, const SyncedIds& synced) {
  // With an empty set, nothing can be removed, so the vector is returned as given without scanning
  // it.
  if (synced.empty()) return notes;
  std::erase_if(notes, [&](const Note& note) { return synced.contains(note.id); });
  return notes;
}

// Only these nine characters change and each becomes one "_", so the length is kept; other bytes,
// control characters included, pass through, e.g. "a/b:c" gives "a_b_c".
std::string sanitize_file_name(std::string_view book_name) {
  std::string name(book_name);
  for (char& c : name) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        c = '_';
    }
  }
  return name;
}

// Keeps the date before the first "T" without its dashes, then "_", then the time without its
// colons, cut at a second "T" or a ".": "YYYY-MM-DDTHH:MM:SS.fff" gives "YYYYMMDD_HHMMSS".
std::string date_stamp(std::string_view created_at) {
  auto first_t = created_at.find('T');
  std::string stamp;
  for (char c : created_at.substr(0, first_t)) {
    if (c != '-') stamp += c;
  }
  stamp += '_';
  // Without a "T" the stamp is the whole text minus dashes plus "_"; an empty text gives just "_".
  if (first_t == std::string_view::npos) return stamp;
  std::string_view time = created_at.substr(first_t + 1);
  time = time.substr(0, time.find('T'));
  // A time without a fraction keeps any trailing letter: "HH:MM:SSZ" gives "HHMMSSZ".
  time = time.substr(0, time.find('.'));
  for (char c : time) {
    if (c != ':') stamp += c;
  }
  return stamp;
}

void append_note_block(std::string& text, const Note& note) {
  text += "\n---\n日期: ";
  // An absent creation time becomes the empty view, so its date line reads only "_".
  text += date_stamp(note.created_at ? std::string_view(*note.created_at) : std::string_view());
  text += "\n\n";
  text += note.content;
  text += '\n';
}

Result<SavedNotes> save_notes_to_local(std::vector<Note> notes, const std::string& notes_dir,
                                       const SyncedIds& synced) {
  SavedNotes saved;
  if (auto done = save_notes_to_local_into(std::move(notes), notes_dir, synced, saved); !done)
    return std::move(done).take_error();
  return saved;
}

Result<void> save_notes_to_local_into(std::vector<Note> notes, const std::string& notes_dir,
                                      const SyncedIds& synced, SavedNotes& saved) {
  // Nothing was filtered before this call, so every note given counts as received.
  std::size_t received = notes.size();
  return save_notes_to_local_into(std::move(notes), received, notes_dir, synced, saved);
}

Result<void> save_notes_to_local_into(std::vector<Note> notes, std::size_t received,
                                      const std::string& notes_dir, const SyncedIds& synced,
                                      SavedNotes& saved) {
  log_line({kLog, "服务端返回 ", count(received), " 条笔记, 已同步 ", count(synced.size()), " 条"});
  std::vector<Note> fresh = filter_unsynced_notes(std::move(notes), synced);
  if (fresh.empty()) {
    log_line({kLog, "没有新笔记, 跳过"});
    return {};
  }
  log_line({kLog, "有 ", count(fresh.size()), " 条新笔记需要保存"});

  const fs::path folder(notes_dir);
  std::error_code error;
  // A NUL in the folder name fails before create_directories, so no directory at a truncated path
  // is made.
  if (holds_nul(notes_dir)) return fail("创建笔记目录失败: " + system_error_text(EINVAL));
  fs::create_directories(folder, error);
  if (error) return fail("创建笔记目录失败: " + error.message());

  // Book name -> that book's new notes, in the answer's order.
  std::unordered_map<std::string, std::vector<Note>> books;
  for (Note& note : fresh) {
    log_line({kLog, "新笔记 - id: ", note.id, ", book_name: ", note.book_name,
              ", content_length: ", count(note.content.size())});
    // Notes keep the answer's order within a book; the order in which books are visited below is
    // the map's and is not specified.
    books[note.book_name].push_back(std::move(note));
  }

  saved.notes.reserve(fresh.size());
  saved.ids.reserve(fresh.size());
  for (auto& [book_name, book_notes] : books) {
    // Different book names can share a file: "a/b" and "a:b" both become "a_b.md", and the second
    // visit reads what the first wrote and appends to it.
    fs::path path = folder / (sanitize_file_name(book_name) + ".md");
    log_line({kLog, "准备写入文件: ", path.native()});
    if (holds_nul(book_name)) return fail("写入文件失败: " + system_error_text(EINVAL));
    std::string text;
    // An existing file's content is kept and the new blocks go after it; a missing file starts
    // from an empty text.
    if (path_exists(path)) {
      auto existing = read_text_file(path);
      if (!existing) return fail("读取文件失败: " + existing.error());
      text = std::move(existing).value();
      log_line({kLog, "文件已存在,当前内容长度: ", count(text.size())});
    }
    for (const Note& note : book_notes) {
      append_note_block(text, note);
      log_line({kLog, "添加笔记内容 id=", note.id, ", 长度: ", count(note.content.size())});
    }
    log_line({kLog, "最终文件内容总长度: ", count(text.size())});
    // The file is replaced with the whole new text; on failure `saved` still holds only the books
    // written before this one.
    if (auto written = replace_file(path, text); !written) return fail("写入文件失败: " + written.error());
    log_line({kLog, "文件写入成功: ", path.native()});
    // Recorded only after this book's write succeeded, moving the notes out of the group.
    for (Note& note : book_notes) {
      saved.ids.push_back(note.id);
      saved.notes.push_back(std::move(note));
    }
  }
  log_line({kLog, "完成,共保存 ", count(saved.notes.size()), " 条新笔记"});
  return {};
}

}  // namespace memoquill
