#pragma once
// Error texts of the JSON reader and writer as this program shows them.

#include <string>

#include <nlohmann/json.hpp>

namespace memoquill {

// The library's message without its "[json.exception.kind.id] " prefix.
std::string json_error_text(const nlohmann::json::exception& error);

}  // namespace memoquill
