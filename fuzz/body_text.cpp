// The body decoding: whatever the bytes and the charset, the text is valid UTF-8; UTF-8 without a
// byte-order mark that is already valid comes through unchanged; UTF-8 and UTF-16 decode as ICU's
// converters decode them (which follow the standard there); and in every encoding whose decoders
// start afresh after a line feed (all but UTF-16, ISO-2022-JP and replacement), decoding up to
// the first line feed and then the rest gives the text of decoding the whole. The input is a
// Content-Type value, a line feed, then the body (no line feed: the body alone, without a
// Content-Type).
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <memory>

#include <simdjson.h>

#include "fuzz_check.h"
#include "http/body_text.h"
#include "http/encoding_decoders.h"

namespace {

using memoquill::http::Decoder;
using memoquill::http::Encoding;

// ICU substitutes U+FFFD for each malformed sequence, as the standard does.
void write_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  const UChar replacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

std::string icu_decode(std::string_view bytes, const char* converter_name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(converter_name, &status),
                                                               ucnv_close);
  ucnv_setToUCallBack(converter.get(), write_replacement, nullptr, nullptr, nullptr, &status);
  FUZZ_CHECK(U_SUCCESS(status));
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
  std::string out;
  text.toUTF8String(out);
  return out;
}

const char* icu_converter_for(Decoder decoder) {
  switch (decoder) {
    case Decoder::utf8:
      return "UTF-8";
    case Decoder::utf16be:
      return "UTF-16BE";
    case Decoder::utf16le:
      return "UTF-16LE";
    default:
      return nullptr;
  }
}

bool starts_afresh_after_line_feed(Decoder decoder) {
  return decoder != Decoder::utf16be && decoder != Decoder::utf16le && decoder != Decoder::iso2022_jp &&
         decoder != Decoder::replacement;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view input = fuzz::text_of(data, size);
  std::optional<std::string_view> content_type;
  std::string_view body = input;
  if (auto line_end = input.find('\n'); line_end != std::string_view::npos) {
    content_type = input.substr(0, line_end);
    body = input.substr(line_end + 1);
  }
  std::string text = memoquill::http::decode_body(std::string(body), content_type);
  FUZZ_CHECK(simdjson::validate_utf8(text.data(), text.size()));

  const Encoding* labelled =
      content_type ? memoquill::http::encoding_from_content_type(*content_type) : nullptr;
  const Encoding& encoding = labelled ? *labelled : memoquill::http::utf8_encoding();
  bool marked =
      body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFE\xFF") || body.starts_with("\xFF\xFE");
  if (encoding.decoder == Decoder::utf8 && !marked && simdjson::validate_utf8(body.data(), body.size()))
    FUZZ_CHECK(text == body);

  std::string whole = memoquill::http::decode_with(encoding, body);
  if (!marked) FUZZ_CHECK(text == whole);
  if (const char* converter = icu_converter_for(encoding.decoder))
    FUZZ_CHECK(whole == icu_decode(body, converter));
  if (auto line_feed = body.find('\n');
      line_feed != std::string_view::npos && starts_afresh_after_line_feed(encoding.decoder)) {
    std::string parts = memoquill::http::decode_with(encoding, body.substr(0, line_feed + 1)) +
                        memoquill::http::decode_with(encoding, body.substr(line_feed + 1));
    FUZZ_CHECK(whole == parts);
  }
  return 0;
}
