/*
 * Keeps the application's settings in config.json in the configuration folder, reading the file
 * anew on every call and replacing it whole on every change. read_stored_config does the one
 * reading: the path (which creates the folder when missing), an existence test, a UTF-8 read and
 * the parse. read_config and unbind_device go through read_config_keeping_folder, which logs and
 * drops notes_dir from the answer while handing the stored folder back to the caller; load_config
 * reads silently and keeps it. save_notes_dir and unbind_device each read before they write, so
 * each keeps the field it does not change.
 */
#include "notes/settings.h"

#include <system_error>

#include "notes/atomic_file.h"
#include "notes/diagnostics.h"
#include "notes/text_file.h"
#include "notes/unicode_text.h"

namespace memoquill {

namespace {

namespace fs = std::filesystem;

// What one reading of config.json found: nothing, or the settings as stored.
Result<std::optional<AppConfig>> read_stored_config(const shell::AppHandle& app, bool with_diagnostics) {
  // Finding the path can already create the configuration folder, so even a reading may leave a
  // new, empty folder behind.
  auto path = config_file_path(app);
  if (!path) return std::move(path).take_error();
  if (with_diagnostics) log_line({"read_config: config_path = ", path->native()});
  auto exists = path_exists(*path);
  if (!exists) return fail("读取配置文件失败: " + exists.error());
  // A definite absence is not an error: it answers an empty optional, so a first run reads as "no
  // settings".
  if (!*exists) {
    if (with_diagnostics) log_line({"read_config: config file does not exist"});
    return std::optional<AppConfig>();
  }
  if (with_diagnostics) log_line({"read_config: config file exists, reading..."});
  // read_text_file also rejects bytes that are not UTF-8, which surfaces here as a read failure
  // rather than a parse failure.
  auto text = read_text_file(*path);
  if (!text) return fail("读取配置文件失败: " + text.error());
  if (with_diagnostics) log_line({"read_config: config content = ", *text});
  auto settings = parse_app_config(*text);
  if (!settings) return fail("解析配置文件失败: " + settings.error());
  return std::optional<AppConfig>(std::move(settings).value());
}

// read_config with its diagnostic lines, also answering the folder that the same reading found.
Result<std::optional<AppConfig>> read_config_keeping_folder(const shell::AppHandle& app,
                                                            std::optional<std::string>& stored_folder) {
  auto stored = read_stored_config(app, /*with_diagnostics=*/true);
  // An error or a missing file passes through untouched and leaves `stored_folder` as the caller
  // set it; both callers start it empty.
  if (!stored) return stored;
  if (!*stored) return stored;
  // Only the pairing code goes to the page; notes_dir is set absent, which the second log line
  // reports.
  AppConfig answer{std::move((*stored)->pairing_code), std::nullopt};
  // The stored folder leaves through the out-parameter so that unbind_device can write it back
  // unchanged.
  stored_folder = std::move((*stored)->notes_dir);
  log_line({"read_config: pairing_code = ", debug_optional(answer.pairing_code)});
  log_line({"read_config: notes_dir = None (cleared on startup)"});
  return std::optional<AppConfig>(std::move(answer));
}

}  // namespace

Result<fs::path> app_config_folder(const shell::AppHandle& app) {
  auto folder = app.app_config_dir();
  if (!folder) return fail("获取应用配置目录失败: " + folder.error());
  // A folder that cannot be looked at is left to the creation, which then reports the failure.
  if (auto exists = path_exists(*folder); !exists || !*exists) {
    std::error_code error;
    fs::create_directories(*folder, error);
    if (error) return fail("创建配置目录失败: " + error.message());
  }
  return folder;
}

Result<fs::path> app_config_file_path(const shell::AppHandle& app, std::string_view file_name) {
  auto folder = app_config_folder(app);
  if (!folder) return folder;
  return *folder / file_name;
}

Result<fs::path> config_file_path(const shell::AppHandle& app) {
  return app_config_file_path(app, "config.json");
}

Result<std::optional<AppConfig>> read_config(const shell::AppHandle& app) {
  std::optional<std::string> stored_folder;
  // The folder found by the reading is dropped; the page never sees it.
  return read_config_keeping_folder(app, stored_folder);
}

Result<std::optional<AppConfig>> load_config(const shell::AppHandle& app) {
  return read_stored_config(app, /*with_diagnostics=*/false);
}

Result<void> write_config(const shell::AppHandle& app, const AppConfig& settings) {
  auto path = config_file_path(app);
  if (!path) return std::move(path).take_error();
  auto text = app_config_to_pretty_json(settings);
  if (!text) return fail("序列化配置失败: " + text.error());
  // Nothing is merged with the old file: the serialized text is its whole new content.
  if (auto written = replace_file(*path, *text); !written)
    return fail("写入配置文件失败: " + written.error());
  return {};
}

Result<void> save_notes_dir(const shell::AppHandle& app, const std::string& notes_dir) {
  // Blank means only Unicode White_Space; a folder that is not blank is stored untrimmed.
  if (is_blank(notes_dir)) return fail("目录路径不能为空");
  auto current = read_config(app);
  if (!current) return std::move(current).take_error();
  // read_config always answers notes_dir absent, so only the pairing code is carried over.
  // Example: stored {code "A", folder "/x"}, saving "/y" writes {code "A", folder "/y"}; with no
  // file, {none, "/y"}.
  AppConfig settings{*current ? std::move((*current)->pairing_code) : std::nullopt, notes_dir};
  return write_config(app, settings);
}

Result<void> unbind_device(const shell::AppHandle& app) {
  // The path is needed up front for the log line and the write; the reading below finds it again
  // itself.
  auto path = config_file_path(app);
  if (!path) return std::move(path).take_error();
  log_line({"unbind_device: config_path = ", path->native()});
  std::optional<std::string> kept_folder;
  // The reading is done only for the stored folder; when the file cannot be read or parsed the
  // call returns before writing, so that file stays as it is.
  if (auto current = read_config_keeping_folder(app, kept_folder); !current) {
    return std::move(current).take_error();
  }
  // With no settings file the folder stays empty, and the written file holds neither field.
  AppConfig settings{std::nullopt, std::move(kept_folder)};
  log_line({"unbind_device: 清空配对码，保留 notes_dir = ", debug_optional(settings.notes_dir)});
  auto text = app_config_to_pretty_json(settings);
  if (!text) return fail("序列化配置失败: " + text.error());
  if (auto written = replace_file(*path, *text); !written) {
    log_line({"unbind_device: write failed: ", written.error()});
    return fail("写入配置失败: " + written.error());
  }
  log_line({"unbind_device: config cleared successfully"});
  return {};
}

}  // namespace memoquill
