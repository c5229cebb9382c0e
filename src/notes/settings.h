#pragma once
// The settings store: one AppConfig in config.json in the application configuration folder. The
// settings live only in the file: every routine reads it anew and every change replaces it whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "notes/records.h"
#include "shell/app_handle.h"

namespace memoquill {

// The application configuration folder; it is created, with its parents, when it is missing.
Result<std::filesystem::path> app_config_folder(const shell::AppHandle& app);

// The application configuration folder joined with `file_name`; the folder is created, with its
// parents, when it is missing.
Result<std::filesystem::path> app_config_file_path(const shell::AppHandle& app, std::string_view file_name);

// The path of config.json (the folder is created when missing).
Result<std::filesystem::path> config_file_path(const shell::AppHandle& app);

// Page command: nothing when there is no settings file, otherwise the stored pairing code with
// `notes_dir` always absent. Writes its diagnostic lines.
Result<std::optional<AppConfig>> read_config(const shell::AppHandle& app);

// Nothing when there is no settings file, otherwise the settings exactly as stored. Silent.
Result<std::optional<AppConfig>> load_config(const shell::AppHandle& app);

// Replaces config.json with `settings` in the indented form. Silent.
Result<void> write_config(const shell::AppHandle& app, const AppConfig& settings);

// Page command: stores `notes_dir` exactly as given (it must not be blank), keeping the pairing code.
Result<void> save_notes_dir(const shell::AppHandle& app, const std::string& notes_dir);

// Page command: clears the pairing code and keeps the stored notes folder.
Result<void> unbind_device(const shell::AppHandle& app);

}  // namespace memoquill
