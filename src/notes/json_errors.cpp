/*
 * Turns JSON library exceptions and stray NUL bytes into the message texts this program shows.
 */
#include "notes/json_errors.h"

#include <algorithm>
#include <string_view>

namespace memoquill {

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    // Drops everything through the first "] "; when there is none, the message is kept whole.
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::optional<std::string> nul_byte_error(std::string_view text) {
  std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view before = text.substr(0, at);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t line_start = before.rfind('\n');
  std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
  return "syntax error: invalid character U+0000 (NUL) at line " + std::to_string(line) + ", column " +
         std::to_string(column);
}

}  // namespace memoquill
