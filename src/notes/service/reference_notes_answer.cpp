/*
 * Parses the notes answer into nlohmann-json's tree through parse_limited_json, writes it to the
 * diagnostics in debug notation, and then checks it with is_success_answer from service_requests.
 * On success, each element of `data` goes through note_from_json_value and is kept unless `skip`
 * names its id.
 */
#include "notes/service/reference_notes_answer.h"

#include "notes/diagnostics.h"
#include "notes/service/debug_notation.h"
#include "notes/service/limited_json.h"
#include "notes/service/service_requests.h"

namespace memoquill::service {

Result<ReadNotes> read_notes_answer_reference(std::string_view text, const SkipNote& skip) {
  Result<nlohmann::json> answer = parse_limited_json(text);
  if (!answer) return fail("解析响应失败: " + answer.error());
  log_line({"fetch_notes_impl: API 响应: ", debug_notation(*answer)});

  if (!is_success_answer(*answer)) {
    auto message = answer->find("message");  // end() for a value that is not an object
    if (message != answer->end() && message->is_string()) return fail(message->get<std::string>());
    return fail("获取笔记失败");
  }
  ReadNotes read;
  auto data = answer->find("data");
  // A `data` that is missing or not an array still succeeds, with no notes and a count of 0.
  if (data != answer->end() && data->is_array()) {
    for (const nlohmann::json& element : *data) {
      std::optional<Note> note = note_from_json_value(element);
      // An element that does not read as a note is neither counted nor kept, so `received` counts
      // only real notes, skipped ones included.
      if (!note) continue;
      ++read.received;
      if (!skip || !skip(note->id)) read.notes.push_back(std::move(*note));
    }
  }
  log_line({"fetch_notes_impl: 解析到 ", std::to_string(read.received), " 条笔记"});
  return read;
}

}  // namespace memoquill::service
