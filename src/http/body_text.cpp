#include "http/body_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include <simdjson.h>

#include "http/mime_type.h"

namespace memoquill::http {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ICU's default substitution writes U+001A for some converters; the standard wants U+FFFD for
// every malformed or unmapped sequence.
void write_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  const UChar replacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(std::string(name).c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(converter.get(), write_replacement, nullptr, nullptr, nullptr, &status);
  return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

std::string decode_with_icu(std::string_view bytes, std::string_view converter_name) {
  Converter converter = open_converter(converter_name);
  if (!converter) return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
  std::string out;
  out.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
  text.toUTF8String(out);
  return out;
}

// The upper half (0x80 to 0xFF) of a single-byte encoding; 0 marks a byte without a code point.
using UpperHalf = std::array<char32_t, 128>;

// ISO-8859-16 is missing from Debian's ICU data; 0x80 to 0x9F are the C1 controls.
constexpr std::array<char32_t, 96> kIso8859_16From0xA0 = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

struct Correction {
  std::string_view encoding;
  unsigned char byte;
  char32_t code_point;  // 0: no code point
};

// Where ICU's table differs from the standard's index: ICU fills the standard's holes of
// windows-874 with private-use characters, and its KOI8-U lacks the two Belarusian letters.
constexpr Correction kCorrections[] = {
    {"windows-874", 0xDB, 0}, {"windows-874", 0xDC, 0}, {"windows-874", 0xDD, 0}, {"windows-874", 0xDE, 0},
    {"windows-874", 0xFC, 0}, {"windows-874", 0xFD, 0}, {"windows-874", 0xFE, 0}, {"windows-874", 0xFF, 0},
    {"KOI8-U", 0xAE, 0x045E}, {"KOI8-U", 0xBE, 0x040E},
};

UpperHalf build_upper_half(const Encoding& encoding) {
  UpperHalf table{};
  if (encoding.icu_converter.empty()) {
    for (int b = 0x80; b < 0xA0; ++b) table[b - 0x80] = static_cast<char32_t>(b);
    std::copy(kIso8859_16From0xA0.begin(), kIso8859_16From0xA0.end(), table.begin() + 0x20);
  } else if (Converter converter = open_converter(encoding.icu_converter)) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      char byte = static_cast<char>(b);
      UChar out[2];
      UErrorCode status = U_ZERO_ERROR;
      ucnv_reset(converter.get());
      int32_t n = ucnv_toUChars(converter.get(), out, 2, &byte, 1, &status);
      if (U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD) table[b - 0x80] = out[0];
    }
  }
  for (const Correction& fix : kCorrections)
    if (fix.encoding == encoding.name) table[fix.byte - 0x80] = fix.code_point;
  return table;
}

const UpperHalf& upper_half(const Encoding& encoding) {
  static std::mutex mutex;
  static std::vector<std::pair<const Encoding*, std::unique_ptr<UpperHalf>>> tables;
  std::lock_guard lock(mutex);
  for (const auto& [key, table] : tables)
    if (key == &encoding) return *table;
  tables.emplace_back(&encoding, std::make_unique<UpperHalf>(build_upper_half(encoding)));
  return *tables.back().second;
}

std::string decode_single_byte(std::string_view bytes, const Encoding& encoding) {
  const UpperHalf& table = upper_half(encoding);
  std::string out;
  out.reserve(bytes.size() * 2 + simdjson::SIMDJSON_PADDING);
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    char32_t c = b < 0x80 ? b : table[b - 0x80];
    append_utf8(out, c == 0 && b != 0 ? kReplacementChar : c);
  }
  return out;
}

std::string decode_user_defined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 + simdjson::SIMDJSON_PADDING);
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    append_utf8(out, b < 0x80 ? b : 0xF780 + b - 0x80);
  }
  return out;
}

bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace

const Encoding* encoding_from_content_type(std::string_view content_type) {
  if (!is_header_text(content_type)) return nullptr;
  std::optional<MimeType> mime = parse_mime_type(content_type);
  if (!mime) return nullptr;
  std::optional<std::string_view> charset = mime->parameter("charset");
  return charset ? encoding_for_label(*charset) : nullptr;
}

std::string decode_text(std::string bytes, const Encoding& fallback) {
  std::string_view view(bytes);
  const Encoding* encoding = &fallback;
  if (view.starts_with("\xEF\xBB\xBF")) {
    encoding = &utf8_encoding();
    view.remove_prefix(3);
  } else if (view.starts_with("\xFE\xFF")) {
    encoding = encoding_for_label("utf-16be");
    view.remove_prefix(2);
  } else if (view.starts_with("\xFF\xFE")) {
    encoding = encoding_for_label("utf-16le");
    view.remove_prefix(2);
  }

  switch (encoding->decoder) {
    case Decoder::utf8:
      if (simdjson::validate_utf8(view.data(), view.size())) {
        if (view.size() != bytes.size()) bytes.erase(0, bytes.size() - view.size());
        return bytes;
      }
      return decode_with_icu(view, "UTF-8");
    case Decoder::single_byte:
      return decode_single_byte(view, *encoding);
    case Decoder::icu:
      return decode_with_icu(view, encoding->icu_converter);
    case Decoder::replacement:
      return view.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    case Decoder::user_defined:
      return decode_user_defined(view);
  }
  return bytes;
}

std::string decode_body(std::string bytes, std::optional<std::string_view> content_type) {
  const Encoding* encoding = content_type ? encoding_from_content_type(*content_type) : nullptr;
  return decode_text(std::move(bytes), encoding ? *encoding : utf8_encoding());
}

}  // namespace memoquill::http
