#include "notes/service/notes_answer.h"

#include <mutex>
#include <optional>

#include <simdjson.h>

#include "http/body_text.h"
#include "http/http_client.h"
#include "notes/diagnostics.h"
#include "notes/service/debug_notation.h"
#include "notes/service/limited_json.h"
#include "notes/service/reference_notes_answer.h"
#include "notes/service/simdjson_notes.h"

namespace memoquill::service {

namespace {

static_assert(http::kBodyPadding >= simdjson::SIMDJSON_PADDING);

// One parser for every notes answer, so that its buffers stay allocated from one poll to the next.
// Answers are read one at a time; the lock is held only while the tree is in use.
std::mutex parser_mutex;

simdjson::dom::parser& notes_parser() {
  static simdjson::dom::parser* parser = [] {
    auto* p = new simdjson::dom::parser();
    // Later answers grow it, keeping the depth limit; a failure here shows at the first parse.
    simdjson::error_code allocated = p->allocate(size_t{64} * 1024, kMaxJsonDepth);
    (void)allocated;
    return p;
  }();
  return *parser;
}

// The reader's error text. simdjson's messages carry no position, so for a text that is not JSON
// the position comes from nlohmann-json, which reads the same grammar.
std::string parse_error_text(simdjson::error_code error, const std::string& text) {
  Result<nlohmann::json> again = parse_limited_json(text);
  return again ? simdjson::error_message(error) : again.error();
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view text, size_t& at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
}

void skip_string(std::string_view text, size_t& at) {
  ++at;  // the opening quote
  while (at < text.size()) {
    size_t stop = text.find_first_of("\"\\", at);
    if (stop == std::string_view::npos) {
      at = text.size();
      return;
    }
    at = stop + (text[stop] == '\\' ? 2 : 1);
    if (text[stop] == '"') return;
  }
}

// Skips one value of valid JSON.
void skip_value(std::string_view text, size_t& at) {
  if (text[at] == '"') return skip_string(text, at);
  if (text[at] != '{' && text[at] != '[') {
    while (at < text.size() && !is_json_space(text[at]) && text[at] != ',' && text[at] != '}' &&
           text[at] != ']')
      ++at;
    return;
  }
  size_t depth = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '"') {
      skip_string(text, at);
      continue;
    }
    ++at;
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return;
  }
}

struct TopMembers {
  std::optional<simdjson::dom::element> code, data, message;
  size_t code_index = 0;
};

TopMembers top_members(simdjson::dom::object object) {
  TopMembers members;
  size_t index = 0;
  for (simdjson::dom::key_value_pair member : object) {
    if (member.key == "code") {
      members.code = member.value;
      members.code_index = index;
    } else if (member.key == "data") {
      members.data = member.value;
    } else if (member.key == "message") {
      members.message = member.value;
    }
    ++index;
  }
  return members;
}

bool is_integer_zero(simdjson::dom::element value) {
  if (value.type() == simdjson::dom::element_type::INT64) return value.get_int64().value_unsafe() == 0;
  if (value.type() == simdjson::dom::element_type::UINT64) return value.get_uint64().value_unsafe() == 0;
  return false;
}

}  // namespace

bool member_is_literal_zero(std::string_view text, size_t index) {
  size_t at = 0;
  skip_space(text, at);
  ++at;  // "{"
  for (size_t i = 0;; ++i) {
    skip_space(text, at);
    if (at >= text.size() || text[at] != '"') return false;
    skip_string(text, at);  // the key
    skip_space(text, at);
    ++at;  // ":"
    skip_space(text, at);
    if (i == index) {
      size_t start = at;
      skip_value(text, at);
      return text.substr(start, at - start) == "0";
    }
    skip_value(text, at);
    skip_space(text, at);
    ++at;  // ","
  }
}

Result<std::vector<Note>> read_notes_answer(std::string text) {
  Result<ReadNotes> read = read_notes_answer(std::move(text), nullptr);
  if (!read) return std::move(read).take_error();
  return std::move(read->notes);
}

Result<ReadNotes> read_notes_answer(std::string text, const SkipNote& skip, bool unchecked_utf8) {
  if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING)
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);

  std::unique_lock lock(parser_mutex);
  simdjson::dom::element root;
  if (auto error = notes_parser().parse(text.data(), text.size(), false).get(root)) {
    lock.unlock();
    if (unchecked_utf8)
      return read_notes_answer(http::decode_text(std::move(text), http::utf8_encoding()), skip);
    // simdjson refuses integers beyond 64 bits, and with an innermost value it counts one level
    // more than the rule does: the slower reader decides those answers.
    if (error == simdjson::NUMBER_ERROR || error == simdjson::DEPTH_ERROR)
      return read_notes_answer_reference(text, skip);
    return fail("解析响应失败: " + parse_error_text(error, text));
  }

  TopMembers members;
  bool success = false;
  if (root.type() == simdjson::dom::element_type::OBJECT) {
    members = top_members(root.get_object().value_unsafe());
    // The reader reads -0 as the integer 0 too; the text tells them apart.
    success =
        members.code && is_integer_zero(*members.code) && member_is_literal_zero(text, members.code_index);
  }
  http::recycle_body(std::move(text));  // the tree holds its own copies of the texts

  write_debug_line("fetch_notes_impl: API 响应: ", root);

  if (!success) {
    if (members.message && members.message->type() == simdjson::dom::element_type::STRING)
      return fail(std::string(members.message->get_string().value_unsafe()));
    return fail("获取笔记失败");
  }
  ReadNotes read;
  if (members.data && members.data->type() == simdjson::dom::element_type::ARRAY)
    read = notes_from_simdjson_array(members.data->get_array().value_unsafe(), skip);
  lock.unlock();
  log_line({"fetch_notes_impl: 解析到 ", std::to_string(read.received), " 条笔记"});
  return read;
}

}  // namespace memoquill::service
