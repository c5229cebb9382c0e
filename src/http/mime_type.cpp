/*
 * Parses a Content-Type value into a lower-cased type, a lower-cased subtype and parameters. One
 * position index is stepped through the trimmed input, and small collectors read plain runs and
 * quoted strings from it. A malformed parameter is skipped; only a bad type or subtype fails the
 * whole parse.
 */
#include "http/mime_type.h"

#include <algorithm>

#include "http/ascii.h"

namespace memoquill::http {

namespace {

// The token characters of RFC 9110: ! # $ % & ' * + - . ^ _ ` | ~ digits and letters.
bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// U+0009, U+0020 to U+007E and U+0080 to U+00FF.
bool is_quoted_string_token_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return u == 0x09 || (u >= 0x20 && u <= 0x7E) || u >= 0x80;
}

// Reads from `pos` up to (not including) the first of `stops`, or to the end.
std::string_view collect_until(std::string_view input, size_t& pos, std::string_view stops) {
  size_t end = input.find_first_of(stops, pos);
  if (end == std::string_view::npos) end = input.size();
  std::string_view part = input.substr(pos, end - pos);
  pos = end;
  return part;
}

// "Collect an HTTP quoted string" with the extract-value flag set; `pos` is at the opening quote.
std::string collect_quoted_string(std::string_view input, size_t& pos) {
  std::string value;
  ++pos;
  while (true) {
    // A run of plain bytes is appended whole. The loop stops only at the closing quote or at the
    // end of the input, so an unterminated string takes the rest of the input.
    value += collect_until(input, pos, "\"\\");
    if (pos >= input.size()) break;
    char quote_or_backslash = input[pos++];
    if (quote_or_backslash == '\\') {
      // A backslash that ends the input has nothing to escape and is kept as it is.
      if (pos >= input.size()) {
        value += '\\';
        break;
      }
      value += input[pos++];
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string_view> MimeType::parameter(std::string_view name) const {
  for (const auto& [key, value] : parameters)
    if (key == name) return value;
  return std::nullopt;
}

std::optional<MimeType> parse_mime_type(std::string_view text) {
  std::string_view input = trim_http_whitespace(text);
  size_t pos = 0;

  std::string_view type = collect_until(input, pos, "/");
  // The type must be a token and a "/" must follow it, so "text" alone, which leaves pos at the
  // end, fails.
  if (!is_token(type) || pos >= input.size()) return std::nullopt;
  ++pos;  // the "/"
  // White space before the ";" is trimmed, so "text/html ;charset=x" gives the subtype "html".
  // White space inside it, as in "te xt/html", makes it no token.
  std::string_view subtype = trim_trailing_http_whitespace(collect_until(input, pos, ";"));
  if (!is_token(subtype)) return std::nullopt;

  MimeType mime{ascii_lower(type), ascii_lower(subtype), {}};

  while (pos < input.size()) {
    ++pos;  // the ";"
    while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
    // A name that stops at ";" has no value and is dropped by the continue below. A name that runs
    // to the end of the input leaves nothing to read.
    std::string name = ascii_lower(collect_until(input, pos, ";="));
    if (pos < input.size()) {
      if (input[pos] == ';') continue;
      ++pos;  // the "="
    }
    if (pos >= input.size()) break;

    std::string value;
    if (input[pos] == '"') {
      value = collect_quoted_string(input, pos);
      // Anything after the closing quote, up to the next ";", is discarded, so 'a="b"c' gives the
      // value b.
      collect_until(input, pos, ";");
    } else {
      value = trim_trailing_http_whitespace(collect_until(input, pos, ";"));
      if (value.empty()) continue;
    }

    bool valid_value = std::all_of(value.begin(), value.end(), is_quoted_string_token_char);
    // A repeated name keeps its first value. A quoted empty value is kept, since only empty
    // unquoted values are skipped above.
    if (is_token(name) && valid_value && !mime.parameter(name))
      mime.parameters.emplace_back(std::move(name), std::move(value));
  }
  return mime;
}

}  // namespace memoquill::http
