#include "commands/service/limited_json.h"

#include "commands/json_errors.h"

namespace memoquill::service {

namespace {
struct TooDeep {};
}  // namespace

Result<nlohmann::json> parse_limited_json(std::string_view text) {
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
  } catch (const nlohmann::json::parse_error& error) {
    return fail(json_error_text(error));
  }
}

}  // namespace memoquill::service
