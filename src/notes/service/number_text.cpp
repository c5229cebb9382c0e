#include "notes/service/number_text.h"

#include <charconv>
#include <cstdint>

namespace memoquill::service {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view text, size_t& at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
}

// From an opening quote to just past its closing one (or the end of a text cut short).
void skip_string(std::string_view text, size_t& at) {
  ++at;
  while (at < text.size()) {
    size_t stop = text.find_first_of("\"\\", at);
    if (stop == std::string_view::npos) {
      at = text.size();
      return;
    }
    at = stop + (text[stop] == '\\' ? 2 : 1);
    if (text[stop] == '"') return;
  }
}

// Skips one value of valid JSON.
void skip_value(std::string_view text, size_t& at) {
  if (text[at] == '"') return skip_string(text, at);
  if (text[at] != '{' && text[at] != '[') {
    while (at < text.size() && !is_json_space(text[at]) && text[at] != ',' && text[at] != '}' &&
           text[at] != ']')
      ++at;
    return;
  }
  size_t depth = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '"') {
      skip_string(text, at);
      continue;
    }
    ++at;
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number_byte(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A run of number bytes that is an integer, sign and digits only, outside the 64-bit range of
// either sign. A leading zero keeps it what it was: not JSON, with or without the fraction.
bool is_big_integer(std::string_view number) {
  std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const char* end = number.data() + number.size();
  if (number.starts_with('-')) {
    int64_t value = 0;
    return std::from_chars(number.data(), end, value).ec == std::errc::result_out_of_range;
  }
  uint64_t value = 0;
  return std::from_chars(number.data(), end, value).ec == std::errc::result_out_of_range;
}

}  // namespace

bool member_is_literal_zero(std::string_view text, size_t index) {
  size_t at = 0;
  skip_space(text, at);
  ++at;  // "{"
  for (size_t i = 0;; ++i) {
    skip_space(text, at);
    if (at >= text.size() || text[at] != '"') return false;
    skip_string(text, at);  // the key
    skip_space(text, at);
    ++at;  // ":"
    skip_space(text, at);
    if (i == index) {
      size_t start = at;
      skip_value(text, at);
      return text.substr(start, at - start) == "0";
    }
    skip_value(text, at);
    skip_space(text, at);
    ++at;  // ","
  }
}

std::optional<std::string> big_integers_as_fractions(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '"') {
      skip_string(text, at);
      continue;
    }
    size_t end = at;
    while (end < text.size() && is_number_byte(text[end])) ++end;
    if (end == at) {
      ++at;
      continue;
    }
    if (is_big_integer(text.substr(at, end - at))) {
      out.append(text.substr(copied, end - copied));
      out += ".0";
      copied = end;
    }
    at = end;
  }
  if (copied == 0) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace memoquill::service
