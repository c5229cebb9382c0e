#include "notes/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace memoquill {

namespace {

// Most ids and paths begin and end in a printable ASCII character: no need to ask ICU then.
bool is_plain_ascii(unsigned char byte) { return byte > 0x20 && byte < 0x7f; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  if (text.empty() || (is_plain_ascii(text.front()) && is_plain_ascii(text.back()))) return text;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace memoquill
