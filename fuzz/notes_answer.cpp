// The notes answer: the program's reader (simdjson) and the oracle (nlohmann-json's value tree)
// give the same notes or the same error text, from the decoded text and from a body in UTF-8 whose
// bytes were not checked, and both refuse a text that is not one JSON value; and, for an answer
// that both trees read, the same debug notation, whose bounded start and counted size agree with it.
#include <simdjson.h>

#include "fuzz_check.h"
#include "http/body_text.h"
#include "http/encoding_labels.h"
#include "notes/service/debug_notation.h"
#include "notes/service/limited_json.h"
#include "notes/service/notes_answer.h"
#include "oracle/notes_answer_oracle.h"

namespace {

using memoquill::Result;
using memoquill::service::ReadNotes;

constexpr std::string_view kParseFailed = "解析响应失败: ";

// The same result; for a text that does not parse, the readers' own texts after the prefix may differ.
bool same(const Result<ReadNotes>& a, const Result<ReadNotes>& b, bool parses) {
  if (a.ok() != b.ok()) return false;
  if (!a.ok()) return parses ? a.error() == b.error() : a.error().starts_with(kParseFailed);
  return a->notes == b->notes && a->received == b->received;
}

void check_debug_notation(const std::string& text) {
  Result<nlohmann::json> tree = memoquill::service::parse_limited_json(text);
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (!tree || parser.parse(text).get(root)) return;
  std::string whole;
  memoquill::service::append_debug_notation(whole, root);
  FUZZ_CHECK(whole == memoquill::service::debug_notation(*tree));
  FUZZ_CHECK(memoquill::service::debug_notation_size(root) == whole.size());
  std::string start;
  size_t bound = whole.size() / 2;
  memoquill::service::append_debug_notation_until(start, root, bound);
  FUZZ_CHECK(start.size() > bound && whole.starts_with(start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string bytes(fuzz::text_of(data, size));
  // Leaves out the notes whose id starts with "s", as a sync leaves out those already written.
  memoquill::service::SkipNote skip = [](std::string_view id) { return id.starts_with('s'); };
  std::string text = memoquill::http::decode_text(bytes, memoquill::http::utf8_encoding());

  Result<ReadNotes> expected = memoquill::oracle::read_notes_answer(text, skip);
  bool parses = memoquill::service::parse_limited_json(text).ok();
  Result<ReadNotes> read = memoquill::service::read_notes_answer(text, skip);
  FUZZ_CHECK(same(read, expected, parses));
  // For valid UTF-8 the unchecked body is the decoded text itself, read above.
  if (text != bytes && !bytes.starts_with("\xEF\xBB\xBF")) {
    Result<ReadNotes> unchecked = memoquill::service::read_notes_answer(bytes, skip, /*unchecked_utf8=*/true);
    FUZZ_CHECK(same(unchecked, expected, parses));
  }
  check_debug_notation(text);
  if (expected) {
    for (const auto& note : expected->notes) FUZZ_CHECK(!skip(note.id));
    FUZZ_CHECK(expected->notes.size() <= expected->received);
  }
  return 0;
}
