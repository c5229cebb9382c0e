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

// Reads a required text member of a note object.
const std::string* required_text(const json& object, const char* key) {
  auto member = object.find(key);
  if (member == object.end() || !member->is_string()) return nullptr;
  return member->get_ptr<const json::string_t*>();
}

// Reads an optional text member: missing or null is absent, a string is present, anything else
// refuses the note.
bool optional_member(const json& object, const char* key, std::optional<std::string>& out) {
  auto member = object.find(key);
  if (member == object.end() || member->is_null()) return true;
  if (!member->is_string()) return false;
  out = member->get<std::string>();
  return true;
}

bool optional_element(const json& value, std::optional<std::string>& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

const char* kind_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "number";
  }
}

Error invalid_type(const json& value, std::string_view expected) {
  return fail(std::string("invalid type: ") + kind_name(value) + ", expected " + std::string(expected));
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

Result<Note> note_from_json_object(const json& value) {
  if (!value.is_object()) return invalid_type(value, "struct Note");
  const std::string* id = required_text(value, "id");
  const std::string* book_name = required_text(value, "book_name");
  const std::string* content = required_text(value, "content");
  if (id == nullptr || book_name == nullptr || content == nullptr) {
    return fail("invalid note: id, book_name and content must be strings");
  }
  Note note{*id, *book_name, *content, std::nullopt, std::nullopt};
  if (!optional_member(value, "created_at", note.created_at) ||
      !optional_member(value, "processed_at", note.processed_at)) {
    return fail("invalid type: expected a string or null for created_at and processed_at");
  }
  return note;
}

Result<Note> note_from_json_array(const json& value) {
  if (!value.is_array()) return invalid_type(value, "struct Note");
  if (value.size() != 5) {
    return fail("invalid length " + std::to_string(value.size()) + ", expected struct Note with 5 elements");
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (!value[i].is_string()) return invalid_type(value[i], "a string");
  }
  Note note{value[0].get<std::string>(), value[1].get<std::string>(), value[2].get<std::string>(),
            std::nullopt, std::nullopt};
  if (!optional_element(value[3], note.created_at) || !optional_element(value[4], note.processed_at)) {
    return fail("invalid type: expected a string or null for created_at and processed_at");
  }
  return note;
}

std::optional<Note> note_from_json_value(const json& value) {
  Result<Note> note = value.is_object()  ? note_from_json_object(value)
                      : value.is_array() ? note_from_json_array(value)
                                         : Result<Note>(invalid_type(value, "struct Note"));
  if (!note) return std::nullopt;
  return std::move(note).value();
}

}  // namespace memoquill
