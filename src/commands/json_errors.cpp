/*
 * Turns a JSON library exception into its bare message by cutting everything up to the first "] "
 * after the "[json.exception." prefix.
 */
#include "commands/json_errors.h"

#include <string_view>

namespace memoquill {

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace memoquill
