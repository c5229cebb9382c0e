#include "notes/pending_notes.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "notes/atomic_file.h"
#include "notes/settings.h"
#include "notes/text_file.h"

namespace memoquill {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kFileName = "pending_notes.json";

// One element of the record's "files": blocks of one book in one file, as [id, offset] pairs.
// With "blocks_before" they were appended in this order at the file's end, which held that many
// blocks before them; without it (the only form of older records) each stands at its offset.
//   {"files":[{"path":"…","book":"…","blocks_before":3,"blocks":[["id",120],…]},…]}
struct RecordedBlocks {
  fs::path path;
  std::optional<std::string> book;
  std::optional<std::uint64_t> blocks_before;
  std::vector<std::pair<std::string, std::uint64_t>> blocks;
};

void add_elements(json& files, const std::vector<BlockPlace>& places, bool appended) {
  const BlockPlace* last = nullptr;
  for (const BlockPlace& place : places) {
    if (last == nullptr || last->file != place.file || last->book_name != place.book_name) {
      files.push_back({{"path", place.file.native()}, {"book", place.book_name}, {"blocks", json::array()}});
      if (appended) files.back()["blocks_before"] = place.blocks_before;
    }
    files.back()["blocks"].push_back({place.id, place.offset});
    last = &place;
  }
}

std::string record_text(const std::vector<BlockPlace>& appending, const std::vector<BlockPlace>& standing) {
  json files = json::array();
  add_elements(files, standing, false);
  add_elements(files, appending, true);
  return json{{"files", std::move(files)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The elements of a record; whatever does not read as one is left out, and an element with a
// block that does not read is taken block by block.
std::vector<RecordedBlocks> elements_of(const std::string& text) {
  std::vector<RecordedBlocks> elements;
  json record = json::parse(text, nullptr, false);
  if (!record.is_object() || !record.contains("files") || !record["files"].is_array()) return elements;
  for (const json& file : record["files"]) {
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string() ||
        !file.contains("blocks") || !file["blocks"].is_array())
      continue;
    RecordedBlocks element{file["path"].get<std::string>(), std::nullopt, std::nullopt, {}};
    if (file.contains("book")) {
      if (!file["book"].is_string()) continue;
      element.book = file["book"].get<std::string>();
    }
    bool whole = file.contains("blocks_before") && file["blocks_before"].is_number_unsigned();
    for (const json& block : file["blocks"]) {
      if (!block.is_array() || block.size() != 2 || !block[0].is_string() || !block[1].is_number_unsigned()) {
        whole = false;
        continue;
      }
      element.blocks.emplace_back(block[0].get<std::string>(), block[1].get<std::uint64_t>());
    }
    if (whole && !element.blocks.empty()) element.blocks_before = file["blocks_before"].get<std::uint64_t>();
    elements.push_back(std::move(element));
  }
  return elements;
}

// The fresh notes of a settling, with the place where each one's block was found to stand.
class FreshNotes {
 public:
  FreshNotes(const std::string& notes_dir, const std::vector<Note>& notes)
      : notes_dir_(notes_dir), notes_(notes), claimed_(notes.size(), false), places_(notes.size()) {
    for (std::size_t i = 0; i < notes.size(); ++i) by_id_[notes[i].id].push_back(i);
  }

  const Note& note(std::size_t i) const { return notes_[i]; }
  fs::path path_of(std::size_t i) const { return note_file_path(notes_dir_, notes_[i].book_name); }

  const std::string& key_of(const fs::path& path) {
    auto [key, added] = keys_.try_emplace(path.native());
    if (added) {
      Result<std::string> found = file_key(path);
      if (found)
        key->second = std::move(found).value();
      else
        failed(found.error());
    }
    return key->second;
  }

  // A book file that cannot be looked at or read (other than for being absent) may hold the
  // blocks sought: the settling ends with the first such failure, whatever it found besides.
  void failed(const std::string& failure) {
    if (!failure_) failure_ = "读取文件失败: " + failure;
  }
  const std::optional<std::string>& failure() const { return failure_; }

  // The first unclaimed note that a recorded block of `element` may be: its id, its book when the
  // record names one, a book file that is the element's file (under whatever name), and `fits`.
  template <class Fits>
  std::optional<std::size_t> claim(const RecordedBlocks& element, const std::string& id, Fits fits) {
    auto candidates = by_id_.find(id);
    if (candidates == by_id_.end()) return std::nullopt;
    for (std::size_t i : candidates->second) {
      if (claimed_[i] || (element.book && *element.book != notes_[i].book_name)) continue;
      if (key_of(path_of(i)) != key_of(element.path) || !fits(i)) continue;
      claimed_[i] = true;
      return i;
    }
    return std::nullopt;
  }
  void release(std::size_t i) { claimed_[i] = false; }
  void stands_at(std::size_t i, std::uint64_t offset) {
    places_[i] = BlockPlace{notes_[i].id, notes_[i].book_name, path_of(i), offset, 0};
  }
  const std::optional<BlockPlace>& place(std::size_t i) const { return places_[i]; }

 private:
  const std::string& notes_dir_;
  const std::vector<Note>& notes_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_id_;
  std::unordered_map<std::string, std::string> keys_;
  std::vector<bool> claimed_;
  std::vector<std::optional<BlockPlace>> places_;
  std::optional<std::string> failure_;
};

// The blocks of one appended element as the fresh notes that it names give them.
struct AppendedBlocks {
  const RecordedBlocks* element;
  std::vector<std::size_t> notes;
  std::vector<std::size_t> starts;  // of each note's block within `text`
  std::string text;
};

// The elements appended to one file, in the order of writing. The first k of them were written
// when the file holds their blocks in order, with at least as many blocks above them as the file
// held before: where the first began (the text above unchanged), or else at the file's end (the
// text above edited). An earlier block equal to a new one is one of those above, so it does not
// count for the new one.
void settle_appended_file(const std::vector<AppendedBlocks>& appended, FreshNotes& fresh) {
  const RecordedBlocks& first = *appended.front().element;
  std::uint64_t offset = first.blocks.front().second, blocks_before = *first.blocks_before;
  auto text = read_file_bytes_if_present(first.path);
  if (!text) {
    fresh.failed(text.error());
    return;
  }
  std::string_view file = *text ? std::string_view(**text) : std::string_view();
  std::string tail;
  std::vector<std::size_t> ends;
  for (const AppendedBlocks& element : appended) ends.push_back((tail += element.text).size());
  auto stand_at = [&](std::uint64_t at, std::size_t k) {
    return at <= file.size() && file.substr(at).starts_with(std::string_view(tail).substr(0, ends[k - 1])) &&
           count_blocks(file.substr(0, at)) >= blocks_before;
  };

  std::size_t written = 0;
  std::uint64_t start = 0;
  for (std::size_t k = appended.size(); k > 0 && written == 0; --k) {
    if (stand_at(offset, k)) {
      written = k;
      start = offset;
    } else if (std::uint64_t at = file.size() - std::min(file.size(), ends[k - 1]); stand_at(at, k)) {
      written = k;
      start = at;
    }
  }
  for (std::size_t k = 0; k < appended.size(); ++k) {
    const AppendedBlocks& element = appended[k];
    std::uint64_t element_start = start + (k == 0 ? 0 : ends[k - 1]);
    for (std::size_t n = 0; n < element.notes.size(); ++n) {
      if (k < written) {
        fresh.stands_at(element.notes[n], element_start + element.starts[n]);
      } else {
        fresh.release(element.notes[n]);
      }
    }
  }
}

// Finds where the recorded blocks stand, note by note.
void find_standing_blocks(const std::vector<RecordedBlocks>& elements, FreshNotes& fresh) {
  std::vector<const RecordedBlocks*> by_offset;
  std::vector<std::pair<std::string, std::vector<AppendedBlocks>>> files;
  for (const RecordedBlocks& element : elements) {
    if (!element.blocks_before) {
      by_offset.push_back(&element);
      continue;
    }
    AppendedBlocks appended{&element, {}, {}, {}};
    for (const auto& [id, offset] : element.blocks) {
      auto i = fresh.claim(element, id, [](std::size_t) { return true; });
      if (!i) break;
      appended.notes.push_back(*i);
      appended.starts.push_back(appended.text.size());
      append_note_block(appended.text, fresh.note(*i));
    }
    // Some of its notes are recorded already or gone from the answer: its sequence cannot be told.
    if (appended.notes.size() != element.blocks.size()) {
      for (std::size_t i : appended.notes) fresh.release(i);
      by_offset.push_back(&element);
      continue;
    }
    const std::string& key = fresh.key_of(element.path);
    auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == key; });
    if (file == files.end()) file = files.insert(files.end(), {key, {}});
    file->second.push_back(std::move(appended));
  }
  for (const auto& file : files) settle_appended_file(file.second, fresh);
  for (const RecordedBlocks* element : by_offset) {
    for (const auto& [id, offset] : element->blocks) {
      auto at = offset;
      auto i = fresh.claim(*element, id, [&](std::size_t n) {
        Result<bool> stands = block_stands_at(fresh.path_of(n), at, fresh.note(n));
        if (!stands) fresh.failed(stands.error());
        return stands && *stands;
      });
      if (i) fresh.stands_at(*i, offset);
    }
  }
}

}  // namespace

Result<void> record_pending_blocks(const shell::AppHandle& app, const std::vector<BlockPlace>& appending,
                                   const std::vector<BlockPlace>& standing) {
  auto path = app_config_file_path(app, kFileName);
  if (!path) return std::move(path).take_error();
  if (auto written = replace_file(*path, record_text(appending, standing)); !written)
    return fail("写入已同步ID文件失败: " + written.error());
  return {};
}

void forget_pending_blocks(const shell::AppHandle& app) {
  if (auto path = app_config_file_path(app, kFileName)) ::unlink(path->c_str());
}

Result<std::vector<BlockPlace>> settle_cut_short_sync(const shell::AppHandle& app,
                                                      const std::string& notes_dir, std::vector<Note>& fresh,
                                                      SyncedIds& synced) {
  std::vector<BlockPlace> waiting;
  auto path = app_config_file_path(app, kFileName);
  if (!path) return waiting;
  // A record that cannot be looked at may name blocks that stand written: the sync stops there.
  auto exists = path_exists(*path);
  if (!exists) return fail("读取已同步ID文件失败: " + exists.error());
  if (!*exists) return waiting;
  auto text = read_file_bytes(*path);
  if (!text) return fail("读取已同步ID文件失败: " + text.error());
  FreshNotes notes(notes_dir, fresh);
  find_standing_blocks(elements_of(*text), notes);
  if (notes.failure()) return fail(*notes.failure());

  // An id is written when each of its fresh notes stands written.
  std::unordered_map<std::string_view, bool> written;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    bool& stands = written.try_emplace(fresh[i].id, true).first->second;
    stands = stands && notes.place(i).has_value();
  }
  SyncedIds recorded;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (!notes.place(i)) continue;
    if (written[fresh[i].id]) {
      recorded.insert(fresh[i].id);
    } else {
      waiting.push_back(*notes.place(i));
    }
  }
  std::vector<Note> to_write;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (!notes.place(i)) to_write.push_back(std::move(fresh[i]));
  }
  fresh = std::move(to_write);

  if (!recorded.empty()) {
    synced.merge(recorded);
    if (Result<void> saved = save_synced_ids(app, synced); !saved) return std::move(saved).take_error();
  }
  // Should the record not be replaced, the one there still tells where these blocks stand.
  if (waiting.empty()) {
    forget_pending_blocks(app);
  } else {
    (void)record_pending_blocks(app, {}, waiting);
  }
  return waiting;
}

}  // namespace memoquill
