#pragma once
// Unicode-aware text helpers of the back end (ICU underneath).

#include <string_view>

namespace memoquill {

// `text` without the characters of the Unicode White_Space property at either end. Bytes that are
// not valid UTF-8 are not white space.
std::string_view trim_white_space(std::string_view text);

// True when `text` holds nothing but White_Space characters (or nothing at all).
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace memoquill
