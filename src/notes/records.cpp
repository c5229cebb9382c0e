#include "notes/records.h"

#include "notes/json_errors.h"

namespace memoquill {

namespace {

using json = nlohmann::json;

// A text as a JSON string (quotes included), with only the escapes JSON requires. Unlike the shell's
// lossy form, invalid UTF-8 fails: a note or setting is never stored altered.
Result<std::string> strict_json_string(std::string_view text) {
  try {
    return json(text).dump();
  } catch (const json::exception& error) {
    return fail(json_error_text(error));
  }
}

// Appends `"key":value` with the value a JSON string or null.
Result<void> append_field(std::string& out, std::string_view key, const std::string* value,
                          std::string_view colon = ":") {
  out += '"';
  out += key;
  out += '"';
  out += colon;
  if (value == nullptr) {
    out += "null";
    return {};
  }
  auto text = strict_json_string(*value);
  if (!text) return std::move(text).take_error();
  out += *text;
  return {};
}

const std::string* optional_text(const std::optional<std::string>& value) {
  return value ? &*value : nullptr;
}

Result<void> append_note(std::string& out, const Note& note) {
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"id", &note.id},
      {"book_name", &note.book_name},
      {"content", &note.content},
      {"created_at", optional_text(note.created_at)},
      {"processed_at", optional_text(note.processed_at)},
  };
  out += '{';
  for (const auto& [key, value] : fields) {
    if (out.back() != '{') out += ',';
    if (auto done = append_field(out, key, value); !done) return std::move(done).take_error();
  }
  out += '}';
  return {};
}

}  // namespace

Result<std::string> note_to_json(const Note& note) {
  std::string out;
  if (auto done = append_note(out, note); !done) return std::move(done).take_error();
  return out;
}

Result<std::string> notes_to_json(const std::vector<Note>& notes) {
  std::string out = "[";
  for (const Note& note : notes) {
    if (out.size() > 1) out += ',';
    if (auto done = append_note(out, note); !done) return std::move(done).take_error();
  }
  out += ']';
  return out;
}

// Both forms of the settings: `open`, the two fields joined by `comma`, then `close`.
static Result<std::string> write_app_config(const AppConfig& settings, std::string_view open,
                                            std::string_view colon, std::string_view comma,
                                            std::string_view close) {
  std::string out(open);
  if (auto done = append_field(out, "pairing_code", optional_text(settings.pairing_code), colon); !done) {
    return std::move(done).take_error();
  }
  out += comma;
  if (auto done = append_field(out, "notes_dir", optional_text(settings.notes_dir), colon); !done) {
    return std::move(done).take_error();
  }
  out += close;
  return out;
}

Result<std::string> app_config_to_json(const AppConfig& settings) {
  return write_app_config(settings, "{", ":", ",", "}");
}

Result<std::string> app_config_to_pretty_json(const AppConfig& settings) {
  return write_app_config(settings, "{\n  ", ": ", ",\n  ", "\n}");
}

}  // namespace memoquill
