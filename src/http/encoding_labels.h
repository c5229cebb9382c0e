#pragma once
// The WHATWG Encoding Standard's encodings and labels, as data of our own.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace memoquill::http {

enum class Decoder {
  utf8,
  single_byte,  // the encoding's index of the 128 upper bytes
  gb18030,      // GBK too
  big5,
  euc_jp,
  iso2022_jp,
  shift_jis,
  euc_kr,
  replacement,  // the whole input is one U+FFFD
  utf16be,
  utf16le,
  user_defined,  // x-user-defined: 0x80 to 0xFF become U+F780 to U+F7FF
};

// One encoding of the standard, by its canonical name ("UTF-8", "GBK", "windows-1252", ...).
struct Encoding {
  std::string_view name;
  Decoder decoder;
  const std::array<char16_t, 128>* single_byte_index;  // null but for single_byte
};

// "Get an encoding": the label trimmed of ASCII white space and compared without ASCII case.
// Null for a label the standard does not know.
const Encoding* encoding_for_label(std::string_view label);

const Encoding& utf8_encoding();

// For tests: every encoding of the table, and the number of labels.
std::span<const Encoding> all_encodings();
size_t label_count();

}  // namespace memoquill::http
