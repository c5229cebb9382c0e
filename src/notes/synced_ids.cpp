#include "notes/synced_ids.h"

#include <algorithm>

#include "notes/atomic_file.h"
#include "notes/settings.h"
#include "notes/text_file.h"
#include "notes/unicode_text.h"

namespace memoquill {

Result<std::filesystem::path> synced_ids_file_path(const shell::AppHandle& app) {
  return app_config_file_path(app, "synced_notes.txt");
}

Result<SyncedIds> load_synced_ids(const shell::AppHandle& app) {
  auto path = synced_ids_file_path(app);
  if (!path) return std::move(path).take_error();
  SyncedIds ids;
  auto exists = path_exists(*path);
  if (!exists) return fail("读取已同步ID文件失败: " + exists.error());
  if (!*exists) return ids;
  auto text = read_text_file(*path);
  if (!text) return fail("读取已同步ID文件失败: " + text.error());
  collect_synced_ids(*text, ids);
  return ids;
}

Result<void> save_synced_ids(const shell::AppHandle& app, const SyncedIds& ids) {
  auto path = synced_ids_file_path(app);
  if (!path) return std::move(path).take_error();
  if (auto written = replace_file(*path, join_synced_ids(ids)); !written) {
    return fail("写入已同步ID文件失败: " + written.error());
  }
  return {};
}

void collect_synced_ids(std::string_view text, SyncedIds& ids) {
  ids.reserve(ids.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    if (auto id = trim_white_space(line); !id.empty()) ids.emplace(id);
  }
}

std::string join_synced_ids(const SyncedIds& ids) {
  std::size_t size = 0;
  for (const auto& id : ids) size += id.size() + 1;
  std::string text;
  text.reserve(size);
  for (const auto& id : ids) {
    text += id;
    text += '\n';
  }
  return text;
}

}  // namespace memoquill
