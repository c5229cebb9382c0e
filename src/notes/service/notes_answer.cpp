#include "notes/service/notes_answer.h"

#include <mutex>
#include <optional>

#include <simdjson.h>

#include "http/body_text.h"
#include "http/http_client.h"
#include "notes/diagnostics.h"
#include "notes/service/debug_notation.h"
#include "notes/service/limited_json.h"
#include "notes/service/number_text.h"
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

// Whether the arrays and objects of `value`, itself included, nest at most `levels` deep.
bool nests_within(simdjson::dom::element value, int levels) {
  using Type = simdjson::dom::element_type;
  if (value.type() == Type::ARRAY) {
    if (levels == 0) return false;
    simdjson::dom::array items = value.get_array().value_unsafe();
    for (simdjson::dom::element item : items)
      if (!nests_within(item, levels - 1)) return false;
  } else if (value.type() == Type::OBJECT) {
    if (levels == 0) return false;
    simdjson::dom::object object = value.get_object().value_unsafe();
    for (auto member = object.begin(); member != object.end(); ++member)  // the values, not the keys
      if (!nests_within(member.value(), levels - 1)) return false;
  }
  return true;
}

std::string parse_error_text(simdjson::error_code error) {
  if (error == simdjson::DEPTH_ERROR) return "nesting deeper than 128 levels";
  return simdjson::error_message(error);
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
  simdjson::error_code error = notes_parser().parse(text.data(), text.size(), false).get(root);
  std::optional<simdjson::dom::parser> deeper;
  if (error == simdjson::DEPTH_ERROR) {
    // simdjson counts a level only for an array or object that holds something, so at the rule's
    // limit it refuses 128 levels with a value inside: a parser with a deeper limit reads the
    // answer, and its tree tells.
    error = deeper.emplace().parse(text.data(), text.size(), false).get(root);
    if (!error && !nests_within(root, kMaxJsonDepth)) error = simdjson::DEPTH_ERROR;
  }
  if (error) {
    lock.unlock();
    if (unchecked_utf8)
      return read_notes_answer(http::decode_text(std::move(text), http::utf8_encoding()), skip);
    // simdjson refuses an integer beyond 64 bits, which JSON allows: the text again, with each such
    // integer written as a fraction, reads it as the nearest floating number.
    if (error == simdjson::NUMBER_ERROR) {
      if (std::optional<std::string> fractions = big_integers_as_fractions(text))
        return read_notes_answer(std::move(*fractions), skip);
    }
    return fail("解析响应失败: " + parse_error_text(error));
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
    read = notes_from_data_array(members.data->get_array().value_unsafe(), skip);
  lock.unlock();
  log_line({"fetch_notes_impl: 解析到 ", std::to_string(read.received), " 条笔记"});
  return read;
}

}  // namespace memoquill::service
