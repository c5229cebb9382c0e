#include "notes/note_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <unordered_map>

#include "notes/atomic_file.h"
#include "notes/diagnostics.h"
#include "notes/text_file.h"
#include "notes/unique_fd.h"

namespace memoquill {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "save_notes_to_local: ";
constexpr std::string_view kBlockStart = "\n---\n日期: ";

std::string count(std::size_t n) { return std::to_string(n); }

// The system cuts a path at its first NUL byte, so such a name would reach another file than the
// one it names; the file system refuses it instead, as it refuses any name it cannot hold.
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string_view created_at_of(const Note& note) {
  return note.created_at ? std::string_view(*note.created_at) : std::string_view();
}

// Where a file ends as its read will find it: its size and the blocks it holds. A file that is
// absent counts as empty; its write starts it.
struct FileEnd {
  std::uint64_t offset = 0;
  std::uint64_t blocks = 0;
};

// Read in pieces: only the count is kept, not the text. Fails with the system's error text.
Result<FileEnd> end_of(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return means_absent(errno) ? Result<FileEnd>(FileEnd{}) : fail(system_error_text(errno));
  FileEnd end;
  // Each piece follows the last bytes of the one before, too few to hold a whole separator, so
  // that one cut by the piece's start is counted once.
  const std::size_t kept = kBlockStart.size() - 1, piece = std::size_t{1} << 16;
  std::string window(kept + piece, '\0');
  std::size_t carried = 0;
  for (;;) {
    ssize_t got = ::read(fd.get(), window.data() + carried, piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(system_error_text(errno));
    if (got == 0) break;
    std::size_t have = carried + static_cast<std::size_t>(got);
    end.offset += static_cast<std::uint64_t>(got);
    end.blocks += count_blocks(std::string_view(window).substr(0, have));
    carried = std::min(have, kept);
    std::memmove(window.data(), window.data() + have - carried, carried);
  }
  return end;
}

using BookMap = std::unordered_map<std::string, std::vector<Note>>;

// The places of the blocks in the order of writing, up to the first book whose file cannot be
// looked at or read: a place guessed for it could make a later sync take a block for written
// that never was. That book is not written then, and the save stops there with its failure.
struct PlannedBlocks {
  std::vector<BlockPlace> places;
  std::optional<std::string> unreadable_book;
  std::string failure;
};

// Where each block will begin, in the order of writing: a file starts where it ends now and grows
// by each block, once for each book name that reaches it, whatever name it is reached by.
PlannedBlocks block_places(const BookMap& books, const std::string& notes_dir, std::size_t notes) {
  PlannedBlocks planned;
  planned.places.reserve(notes);
  auto stop_at = [&planned](const std::string& book_name, std::string failure) {
    planned.unreadable_book = book_name;
    planned.failure = "读取文件失败: " + std::move(failure);
    return std::move(planned);
  };
  std::unordered_map<std::string, FileEnd> ends;
  std::string block;
  for (const auto& [book_name, book_notes] : books) {
    fs::path path = note_file_path(notes_dir, book_name);
    Result<std::string> key = file_key(path);
    if (!key) return stop_at(book_name, key.error());
    auto [end, first] = ends.try_emplace(*key);
    if (first && !holds_nul(book_name)) {
      Result<FileEnd> found = end_of(path);
      if (!found) return stop_at(book_name, found.error());
      end->second = *found;
    }
    for (const Note& note : book_notes) {
      planned.places.push_back(BlockPlace{note.id, book_name, path, end->second.offset, end->second.blocks});
      block.clear();
      append_note_block(block, note);
      end->second.offset += block.size();
      end->second.blocks += count_blocks(block);
    }
  }
  return planned;
}

}  // namespace

std::vector<Note> filter_unsynced_notes(std::vector<Note> notes, const SyncedIds& synced) {
  if (synced.empty()) return notes;
  std::erase_if(notes, [&](const Note& note) { return synced.contains(note.id); });
  return notes;
}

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

fs::path note_file_path(const std::string& notes_dir, std::string_view book_name) {
  return fs::path(notes_dir) / (sanitize_file_name(book_name) + ".md");
}

std::string date_stamp(std::string_view created_at) {
  auto first_t = created_at.find('T');
  std::string stamp;
  for (char c : created_at.substr(0, first_t)) {
    if (c != '-') stamp += c;
  }
  stamp += '_';
  if (first_t == std::string_view::npos) return stamp;
  std::string_view time = created_at.substr(first_t + 1);
  time = time.substr(0, time.find('T'));
  time = time.substr(0, time.find('.'));
  for (char c : time) {
    if (c != ':') stamp += c;
  }
  return stamp;
}

void append_note_block(std::string& text, const Note& note) {
  text += kBlockStart;
  text += date_stamp(created_at_of(note));
  text += "\n\n";
  text += note.content;
  text += '\n';
}

std::size_t count_blocks(std::string_view text) {
  std::size_t blocks = 0;
  for (auto at = text.find(kBlockStart); at != std::string_view::npos; at = text.find(kBlockStart, at + 1))
    ++blocks;
  return blocks;
}

Result<std::string> file_key(const fs::path& path) {
  struct stat info {};
  // Appended to a key begun apart: GCC 12 at -O3 takes `"…" + std::string` for an overlapping copy.
  std::string key;
  if (holds_nul(path.native())) return key.append("/").append(path.native());
  if (::stat(path.c_str(), &info) != 0)
    return means_absent(errno) ? Result<std::string>(key.append("/").append(path.native()))
                               : fail(system_error_text(errno));
  return key.append("#").append(std::to_string(info.st_dev)).append(":").append(std::to_string(info.st_ino));
}

Result<bool> block_stands_at(const fs::path& file, std::uint64_t offset, const Note& note) {
  std::string block;
  append_note_block(block, note);
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return means_absent(errno) ? Result<bool>(false) : fail(system_error_text(errno));
  std::string found(block.size(), '\0');
  std::size_t have = 0;
  while (have < found.size()) {
    ssize_t got =
        ::pread(fd.get(), found.data() + have, found.size() - have, static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(system_error_text(errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have == found.size() && found == block;
}

SavedNotes save_notes_to_local(std::vector<Note> notes, const std::string& notes_dir, const SyncedIds& synced,
                               const SaveNotesOptions& options) {
  SavedNotes saved;
  auto stop = [&saved](std::string failure) {
    saved.failure = std::move(failure);
    return std::move(saved);
  };
  log_line({kLog, "服务端返回 ", count(options.received.value_or(notes.size())), " 条笔记, 已同步 ",
            count(synced.size()), " 条"});
  std::vector<Note> fresh = filter_unsynced_notes(std::move(notes), synced);
  if (fresh.empty()) {
    log_line({kLog, "没有新笔记, 跳过"});
    return saved;
  }
  log_line({kLog, "有 ", count(fresh.size()), " 条新笔记需要保存"});

  std::error_code error;
  if (holds_nul(notes_dir)) return stop("创建笔记目录失败: " + system_error_text(EINVAL));
  fs::create_directories(fs::path(notes_dir), error);
  if (error) return stop("创建笔记目录失败: " + error.message());

  // Book name -> that book's new notes, in the answer's order.
  BookMap books;
  for (Note& note : fresh) {
    log_line({kLog, "新笔记 - id: ", note.id, ", book_name: ", note.book_name,
              ", content_length: ", count(note.content.size())});
    books[note.book_name].push_back(std::move(note));
  }
  PlannedBlocks planned;
  if (options.before_writing) {
    planned = block_places(books, notes_dir, fresh.size());
    if (planned.unreadable_book && planned.places.empty()) return stop(std::move(planned.failure));
    if (Result<void> told = options.before_writing(planned.places); !told) return stop(told.error());
  }

  saved.notes.reserve(fresh.size());
  saved.ids.reserve(fresh.size());
  saved.places.reserve(fresh.size());
  for (auto& [book_name, book_notes] : books) {
    fs::path path = note_file_path(notes_dir, book_name);
    log_line({kLog, "准备写入文件: ", path.native()});
    if (book_name == planned.unreadable_book) return stop(std::move(planned.failure));
    if (holds_nul(book_name)) return stop("写入文件失败: " + system_error_text(EINVAL));
    std::string text;
    auto exists = path_exists(path);
    if (!exists) return stop("读取文件失败: " + exists.error());
    if (*exists) {
      auto existing = read_text_file(path);
      if (!existing) return stop("读取文件失败: " + existing.error());
      text = std::move(existing).value();
      log_line({kLog, "文件已存在,当前内容长度: ", count(text.size())});
    }
    std::vector<BlockPlace> places;
    for (const Note& note : book_notes) {
      places.push_back(BlockPlace{note.id, book_name, path, text.size(), 0});
      append_note_block(text, note);
      log_line({kLog, "添加笔记内容 id=", note.id, ", 长度: ", count(note.content.size())});
    }
    log_line({kLog, "最终文件内容总长度: ", count(text.size())});
    if (auto written = replace_file(path, text); !written) return stop("写入文件失败: " + written.error());
    log_line({kLog, "文件写入成功: ", path.native()});
    std::move(places.begin(), places.end(), std::back_inserter(saved.places));
    for (Note& note : book_notes) {
      saved.ids.push_back(note.id);
      saved.notes.push_back(std::move(note));
    }
  }
  log_line({kLog, "完成,共保存 ", count(saved.notes.size()), " 条新笔记"});
  return saved;
}

}  // namespace memoquill
