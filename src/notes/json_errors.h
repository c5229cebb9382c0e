#pragma once
// Error texts of the JSON reader and writer as this program shows them.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace memoquill {

// The library's message without its "[json.exception.kind.id] " prefix.
std::string json_error_text(const nlohmann::json::exception& error);

// The library takes a NUL byte for the end of its input, so a valid value, a NUL and anything after
// it would read as that value. JSON allows no NUL anywhere (inside a string it must be escaped):
// the error text naming the first one, with its line and column, or nothing when there is none.
std::optional<std::string> nul_byte_error(std::string_view text);

}  // namespace memoquill
