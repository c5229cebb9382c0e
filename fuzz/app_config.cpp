// config.json: the strict settings reader. What it accepts is JSON whose value tree holds the
// same settings, and the settings written again read back unchanged.
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "notes/records.h"

namespace {

using nlohmann::json;

// A null value counts as an absent setting; any other value must be a string, or get throws and
// the fuzzer reports a crash.
std::optional<std::string> field_of(const json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view text = fuzz::text_of(data, size);
  memoquill::Result<memoquill::AppConfig> settings = memoquill::parse_app_config(text);
  // A rejected input must still carry a message.
  if (!settings) {
    FUZZ_CHECK(!settings.error().empty());
    return 0;
  }
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  FUZZ_CHECK(!text.starts_with("\xEF\xBB\xBF"));
  json tree = json::parse(text, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(!tree.is_discarded());
  // Accepted settings come either as an object keyed by the two names or as a two-element array
  // ordered pairing code, then notes folder.
  FUZZ_CHECK(tree.is_object() || (tree.is_array() && tree.size() == 2));
  if (tree.is_object()) {
    auto pairing = tree.find("pairing_code"), folder = tree.find("notes_dir");
    // A missing key and a null value both mean no setting.
    FUZZ_CHECK(settings->pairing_code == (pairing == tree.end() ? std::nullopt : field_of(*pairing)));
    FUZZ_CHECK(settings->notes_dir == (folder == tree.end() ? std::nullopt : field_of(*folder)));
  } else {
    FUZZ_CHECK(settings->pairing_code == field_of(tree[0]));
    FUZZ_CHECK(settings->notes_dir == field_of(tree[1]));
  }

  // Any accepted settings must serialise and then parse back equal.
  memoquill::Result<std::string> written = memoquill::app_config_to_pretty_json(*settings);
  FUZZ_CHECK(written);
  memoquill::Result<memoquill::AppConfig> again = memoquill::parse_app_config(*written);
  FUZZ_CHECK(again && *again == *settings);
  return 0;
}
