// The bind answer: nlohmann-json with the 128-level limit accepts exactly what simdjson accepts
// (where simdjson's own limits, numbers beyond 64 bits and its depth counting, do not decide), never
// a NUL byte or a byte-order mark, nothing deeper than 128 levels, and its value written again
// reads back the same.
#include <simdjson.h>

#include "fuzz_check.h"
#include "notes/service/limited_json.h"
#include "notes/service/service_requests.h"

namespace {

using nlohmann::json;

int depth_of(const json& value) {
  int deepest = 0;
  if (value.is_structured())
    for (const json& item : value) deepest = std::max(deepest, depth_of(item));
  return value.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view text = fuzz::text_of(data, size);
  memoquill::Result<json> answer = memoquill::service::parse_limited_json(text);

  static simdjson::dom::parser parser = [] {
    simdjson::dom::parser p;
    FUZZ_CHECK(p.allocate(1 << 16, 200) ==
               simdjson::SUCCESS);  // deeper than ours: the limit is ours to check
    return p;
  }();
  simdjson::padded_string padded(text);
  simdjson::error_code other = parser.parse(padded).error();
  if (other != simdjson::NUMBER_ERROR && other != simdjson::DEPTH_ERROR && other != simdjson::CAPACITY) {
    if (answer) FUZZ_CHECK(other == simdjson::SUCCESS);
    if (!answer && answer.error() != "nesting deeper than 128 levels") FUZZ_CHECK(other != simdjson::SUCCESS);
  }
  if (!answer) return 0;

  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  FUZZ_CHECK(!text.starts_with("\xEF\xBB\xBF"));
  FUZZ_CHECK(depth_of(*answer) <= memoquill::service::kMaxJsonDepth);
  (void)memoquill::service::is_success_answer(*answer);
  memoquill::Result<json> again = memoquill::service::parse_limited_json(answer->dump());
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->dump() == answer->dump());
  return 0;
}
