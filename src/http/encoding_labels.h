#pragma once
// The WHATWG Encoding Standard's encodings and labels, as data of our own.

#include <cstddef>
#include <span>
#include <string_view>

namespace memoquill::http {

enum class Decoder {
  utf8,          // validated; malformed sequences through ICU's UTF-8 converter
  single_byte,   // a table of the 128 upper bytes (from ICU's converter, with the standard's corrections)
  icu,           // ICU's converter
  replacement,   // the whole input is one U+FFFD
  user_defined,  // x-user-defined: 0x80 to 0xFF become U+F780 to U+F7FF
};

// One encoding of the standard, by its canonical name ("UTF-8", "GBK", "windows-1252", ...).
struct Encoding {
  std::string_view name;
  Decoder decoder;
  std::string_view icu_converter;  // empty where our own data decodes
};

// "Get an encoding": the label trimmed of ASCII white space and compared without ASCII case.
// Null for a label the standard does not know.
const Encoding* encoding_for_label(std::string_view label);

const Encoding& utf8_encoding();

// For tests: every encoding of the table, and the number of labels.
std::span<const Encoding> all_encodings();
size_t label_count();

}  // namespace memoquill::http
