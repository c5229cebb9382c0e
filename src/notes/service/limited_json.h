#pragma once
// nlohmann-json's reader with the 128-level nesting limit of the service's answers (the library
// has no limit of its own).

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace memoquill::service {

inline constexpr int kMaxJsonDepth = 128;

// The value, or the reader's error text (with line and column) or "nesting deeper than 128 levels":
// 128 levels of arrays and objects are read, 129 are not. Strict JSON: a byte-order mark or a NUL
// byte anywhere is refused.
Result<nlohmann::json> parse_limited_json(std::string_view text);

}  // namespace memoquill::service
