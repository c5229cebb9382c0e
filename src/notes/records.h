#pragma once
// The back end's two records and every JSON form in which they travel: the compact answers to the
// page, the indented config.json and the strict settings reader.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace memoquill {

// One note of the notes service. Texts are UTF-8, kept exactly as read.
struct Note {
  std::string id;
  std::string book_name;
  std::string content;
  std::optional<std::string> created_at;
  std::optional<std::string> processed_at;

  bool operator==(const Note&) const = default;
};

// The stored settings. An absent value means "not paired" / "no notes folder".
struct AppConfig {
  std::optional<std::string> pairing_code;
  std::optional<std::string> notes_dir;

  bool operator==(const AppConfig&) const = default;
};

// Compact forms: every key written, absent values as null, only the escapes JSON requires.
Result<std::string> note_to_json(const Note& note);
Result<std::string> notes_to_json(const std::vector<Note>& notes);
Result<std::string> app_config_to_json(const AppConfig& settings);

// The indented text of config.json: two-space indent, no line feed after the closing brace.
Result<std::string> app_config_to_pretty_json(const AppConfig& settings);

// Strict reader of config.json: the object form (a repeated field is refused, unknown keys are
// skipped) or the two-element array form. Only space, tab, LF and CR count as white space, so a
// byte-order mark is refused. The error text carries line and column.
Result<AppConfig> parse_app_config(std::string_view text);

}  // namespace memoquill
