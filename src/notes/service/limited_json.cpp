#include "notes/service/limited_json.h"

#include "notes/json_errors.h"

namespace memoquill::service {

namespace {
struct TooDeep {};
}  // namespace

Result<nlohmann::json> parse_limited_json(std::string_view text) {
  // The library skips a UTF-8 byte-order mark and stops at a NUL byte; JSON text allows neither.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("syntax error: byte-order mark at line 1, column 1");
  if (auto nul = nul_byte_error(text)) return fail(std::move(*nul));
  // The callback's depth counts the arrays and objects already open around the event.
  auto limit = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    bool opens = event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
    return true;
  };
  try {
    return nlohmann::json::parse(text, limit);
  } catch (const TooDeep&) {
    return fail("nesting deeper than 128 levels");
  } catch (const nlohmann::json::exception& error) {
    // A parse error, or a number beyond the floating range ("number overflow", out_of_range).
    return fail(json_error_text(error));
  }
}

}  // namespace memoquill::service
