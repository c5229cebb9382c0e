#pragma once
// JSON texts that the shell writes itself: error texts and button names as JSON strings.

#include <string>
#include <string_view>

namespace shell {

// The text as a JSON string; invalid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text);

}  // namespace shell
