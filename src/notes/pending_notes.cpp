#include "notes/pending_notes.h"

#include <unistd.h>

#include <algorithm>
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

// {"files":[{"path":"…","blocks":[["id",offset],…]},…]}, the places grouped by file.
std::string record_text(const std::vector<BlockPlace>& places) {
  json files = json::array();
  for (const BlockPlace& place : places) {
    if (files.empty() || files.back()["path"] != place.file.native())
      files.push_back({{"path", place.file.native()}, {"blocks", json::array()}});
    files.back()["blocks"].push_back({place.id, place.offset});
  }
  return json{{"files", std::move(files)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The places of a record; whatever does not read as one is left out.
std::vector<BlockPlace> places_of(const std::string& text) {
  std::vector<BlockPlace> places;
  json record = json::parse(text, nullptr, false);
  if (!record.is_object() || !record.contains("files") || !record["files"].is_array()) return places;
  for (const json& file : record["files"]) {
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string() ||
        !file.contains("blocks") || !file["blocks"].is_array())
      continue;
    for (const json& block : file["blocks"]) {
      if (!block.is_array() || block.size() != 2 || !block[0].is_string() || !block[1].is_number_unsigned())
        continue;
      places.push_back(BlockPlace{block[0].get<std::string>(), file["path"].get<std::string>(),
                                  block[1].get<std::uint64_t>()});
    }
  }
  return places;
}

}  // namespace

Result<void> record_pending_blocks(const shell::AppHandle& app, const std::vector<BlockPlace>& places) {
  auto path = app_config_file_path(app, kFileName);
  if (!path) return std::move(path).take_error();
  if (auto written = replace_file(*path, record_text(places)); !written)
    return fail("写入已同步ID文件失败: " + written.error());
  return {};
}

void forget_pending_blocks(const shell::AppHandle& app) {
  if (auto path = app_config_file_path(app, kFileName)) ::unlink(path->c_str());
}

Result<void> settle_cut_short_sync(const shell::AppHandle& app, const std::string& notes_dir,
                                   std::vector<Note>& fresh, SyncedIds& synced) {
  auto path = app_config_file_path(app, kFileName);
  if (!path) return {};
  // A record that cannot be looked at may name blocks that stand written: the sync stops there.
  auto exists = path_exists(*path);
  if (!exists) return fail("读取已同步ID文件失败: " + exists.error());
  if (!*exists) return {};
  auto text = read_file_bytes(*path);
  if (!text) return fail("读取已同步ID文件失败: " + text.error());
  std::vector<BlockPlace> places = places_of(*text);

  std::unordered_map<std::string_view, std::vector<const BlockPlace*>> unclaimed;
  for (const BlockPlace& place : places) unclaimed[place.id].push_back(&place);
  // An id is written when each of its fresh notes finds a place of its own that holds its block.
  std::unordered_map<std::string_view, bool> written;
  for (const Note& note : fresh) {
    auto id_places = unclaimed.find(note.id);
    if (id_places == unclaimed.end()) continue;
    bool& stands = written.try_emplace(note.id, true).first->second;
    if (!stands) continue;
    fs::path file = note_file_path(notes_dir, note.book_name);
    std::vector<const BlockPlace*>& left = id_places->second;
    auto place = std::find_if(left.begin(), left.end(), [&](const BlockPlace* p) {
      return p->file == file && block_stands_at(p->file, p->offset, note);
    });
    if (place == left.end()) {
      stands = false;
    } else {
      left.erase(place);
    }
  }

  SyncedIds recorded;
  for (const auto& [id, stands] : written) {
    if (stands) recorded.emplace(id);
  }
  if (!recorded.empty()) {
    std::erase_if(fresh, [&](const Note& note) { return recorded.contains(note.id); });
    synced.merge(recorded);
    if (Result<void> saved = save_synced_ids(app, synced); !saved) return saved;
  }
  forget_pending_blocks(app);
  return {};
}

}  // namespace memoquill
