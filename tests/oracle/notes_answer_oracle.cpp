/*
 * Reads the notes answer again over nlohmann-json to check the program's reader. read_notes_answer
 * parses with service::parse_limited_json and turns an answer that is not a success into its
 * string message or a fixed text. A data array goes to notes_from_data_array, which converts each
 * element through note_from_json_value. Elements that are not notes are dropped uncounted, and
 * notes that skip names are counted in received but left out of notes.
 */
#include "oracle/notes_answer_oracle.h"

#include <array>

#include "notes/service/limited_json.h"
#include "notes/service/service_requests.h"

namespace memoquill::oracle {

namespace {

using nlohmann::json;

// A required text: a JSON string. An optional text: absent, null or a JSON string.
bool read_text(const json* value, bool required, std::optional<std::string>& out) {
  // An absent or null field passes only when optional, and leaves out as nullopt.
  if (value == nullptr || value->is_null()) return !required;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

}  // namespace

std::optional<Note> note_from_json_value(const json& value) {
  // The key order is also the position order for array elements; the first three fields are
  // required and the two timestamps optional.
  static constexpr std::array<const char*, 5> kKeys = {"id", "book_name", "content", "created_at",
                                                       "processed_at"};
  std::array<const json*, 5> fields{};
  if (value.is_object()) {
    for (size_t i = 0; i < kKeys.size(); ++i)
      if (auto member = value.find(kKeys[i]); member != value.end()) fields[i] = &*member;
  } else if (value.is_array() && value.size() == kKeys.size()) {
    for (size_t i = 0; i < kKeys.size(); ++i) fields[i] = &value[i];
  } else {
    return std::nullopt;
  }
  std::array<std::optional<std::string>, 5> texts;
  for (size_t i = 0; i < kKeys.size(); ++i)
    if (!read_text(fields[i], i < 3, texts[i])) return std::nullopt;
  // The first three texts hold values here because read_text fails for a required field that is
  // not a string.
  return Note{*texts[0], *texts[1], *texts[2], texts[3], texts[4]};
}

service::ReadNotes notes_from_data_array(const json& elements, const service::SkipNote& skip) {
  service::ReadNotes read;
  for (const json& element : elements) {
    std::optional<Note> note = note_from_json_value(element);
    if (!note) continue;
    ++read.received;
    if (!skip || !skip(note->id)) read.notes.push_back(std::move(*note));
  }
  return read;
}

Result<service::ReadNotes> read_notes_answer(std::string_view text, const service::SkipNote& skip) {
  Result<json> answer = service::parse_limited_json(text);
  if (!answer) return fail("解析响应失败: " + answer.error());
  if (!service::is_success_answer(*answer)) {
    auto message = answer->find("message");  // end() for a value that is not an object
    if (message != answer->end() && message->is_string()) return fail(message->get<std::string>());
    return fail("获取笔记失败");
  }
  auto data = answer->find("data");
  // A missing or non-array data member is still a success, with no notes and zero received.
  if (data == answer->end() || !data->is_array()) return service::ReadNotes{};
  return notes_from_data_array(*data, skip);
}

}  // namespace memoquill::oracle
