#pragma once
// Header values, MIME types and encoding labels are trimmed and compared by ASCII rules alone,
// never by the locale's or Unicode's: the helpers for that, in one place.

#include <algorithm>
#include <string>
#include <string_view>

namespace memoquill::http {

// Tab, line feed, carriage return and space.
constexpr bool is_http_whitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// HTTP whitespace and form feed.
constexpr bool is_ascii_whitespace(char c) { return is_http_whitespace(c) || c == '\f'; }

constexpr std::string_view trim_trailing_http_whitespace(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view trim_http_whitespace(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
  return trim_trailing_http_whitespace(text);
}

constexpr std::string_view trim_ascii_whitespace(std::string_view text) {
  while (!text.empty() && is_ascii_whitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return ascii_lower(c); });
  return lower;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace memoquill::http
