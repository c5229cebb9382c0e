/*
 * Stores the ids of synced notes in two files of the configuration folder: synced_notes.txt with
 * one id a line, and synced_notes_extra.json for ids a line cannot carry. Loading reads the line
 * file and then the side file into one set, and an absent file adds nothing. Saving writes the
 * side file first and then the line file; fits_id_line decides which of the two texts each id goes
 * to, so each id is written to exactly one of them.
 */
#include "notes/synced_ids.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "notes/atomic_file.h"
#include "notes/settings.h"
#include "notes/text_file.h"
#include "notes/unicode_text.h"

namespace memoquill {

namespace {

constexpr std::string_view kExtraFileName = "synced_notes_extra.json";

// Adds what the file at `path` holds, when there is one.
Result<void> load_from(const std::filesystem::path& path, SyncedIds& ids,
                       Result<void> (*collect)(std::string_view, SyncedIds&)) {
  auto exists = path_exists(path);
  if (!exists) return fail("读取已同步ID文件失败: " + exists.error());
  // An absent file adds nothing and is no error.
  if (!*exists) return {};
  auto text = read_text_file(path);
  if (!text) return fail("读取已同步ID文件失败: " + text.error());
  if (auto collected = collect(*text, ids); !collected)
    return fail("读取已同步ID文件失败: " + collected.error());
  return {};
}

Result<void> save_to(const std::filesystem::path& path, std::string_view text) {
  if (auto written = replace_file(path, text); !written)
    return fail("写入已同步ID文件失败: " + written.error());
  return {};
}

}  // namespace

Result<std::filesystem::path> synced_ids_file_path(const shell::AppHandle& app) {
  return app_config_file_path(app, "synced_notes.txt");
}

Result<SyncedIds> load_synced_ids(const shell::AppHandle& app) {
  auto path = synced_ids_file_path(app);
  if (!path) return std::move(path).take_error();
  SyncedIds ids;
  // Capturing nothing lets the lambda convert to the function pointer that load_from takes; line
  // parsing cannot fail.
  auto lines = [](std::string_view text, SyncedIds& into) -> Result<void> {
    collect_synced_ids(text, into);
    return {};
  };
  if (auto loaded = load_from(*path, ids, lines); !loaded) return std::move(loaded).take_error();
  // The side file sits beside synced_notes.txt, in the same configuration folder.
  auto extra = load_from(path->parent_path() / kExtraFileName, ids, collect_extra_synced_ids);
  if (!extra) return std::move(extra).take_error();
  return ids;
}

// The side file first: once synced_notes.txt names the notes of a sync, every id of it is kept.
Result<void> save_synced_ids(const shell::AppHandle& app, const SyncedIds& ids) {
  auto path = synced_ids_file_path(app);
  if (!path) return std::move(path).take_error();
  // When every id fits a line no side file is written, and one from an earlier save is left in
  // place.
  if (std::string extra = join_extra_synced_ids(ids); !extra.empty()) {
    if (auto saved = save_to(path->parent_path() / kExtraFileName, extra); !saved) return saved;
  }
  return save_to(*path, join_synced_ids(ids));
}

bool fits_id_line(std::string_view id) {
  // Examples: "abc" fits; " abc", "abc\r" and "a\nb" do not, since trimming or splitting would
  // change them; "" does not either.
  return !id.empty() && id.find('\n') == std::string_view::npos && trim_white_space(id).size() == id.size();
}

void collect_synced_ids(std::string_view text, SyncedIds& ids) {
  // One slot per line feed, plus one for a last line without a feed; blank lines only make this
  // larger than needed.
  ids.reserve(ids.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // This steps past the line feed, or takes the whole rest when the last line has none.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The carriage return of a CRLF line is dropped; on a last line without a feed the trim below
    // removes it anyway, as it is White_Space.
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    // emplace ignores an id that is already in the set, so repeated lines are harmless.
    if (auto id = trim_white_space(line); !id.empty()) ids.emplace(id);
  }
}

std::string join_synced_ids(const SyncedIds& ids) {
  std::size_t size = 0;
  // The reserve counts every id, including those skipped below, so it may be larger than the text.
  for (const auto& id : ids) size += id.size() + 1;
  std::string text;
  text.reserve(size);
  for (const auto& id : ids) {
    // Ids that do not fit a line are left to join_extra_synced_ids.
    if (!fits_id_line(id)) continue;
    text += id;
    text += '\n';
  }
  return text;
}

Result<void> collect_extra_synced_ids(std::string_view text, SyncedIds& ids) {
  // With exceptions off, text that does not parse gives a discarded value, which is not an array
  // and so fails the check below.
  nlohmann::json extra = nlohmann::json::parse(text, nullptr, false);
  if (!extra.is_array() ||
      !std::all_of(extra.begin(), extra.end(), [](const auto& id) { return id.is_string(); }))
    return fail(std::string(kExtraFileName) + " is not a JSON array of texts");
  // Each string is moved out of the parsed array into the set instead of copied.
  for (auto& id : extra) ids.insert(std::move(id.get_ref<std::string&>()));
  return {};
}

std::string join_extra_synced_ids(const SyncedIds& ids) {
  nlohmann::json extra = nlohmann::json::array();
  for (const auto& id : ids) {
    // This is the exact complement of the test in join_synced_ids.
    if (!fits_id_line(id)) extra.push_back(id);
  }
  // Ids come from the service's JSON, so they are UTF-8; replacing is only the last resort.
  return extra.empty() ? std::string() : extra.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace memoquill
