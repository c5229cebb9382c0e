// The body decoding: whatever the bytes and the charset, the text is valid UTF-8; UTF-8 without a
// byte-order mark that is already valid comes through unchanged. The input is a Content-Type value,
// a line feed, then the body (no line feed: the body alone, without a Content-Type).
#include <simdjson.h>

#include "fuzz_check.h"
#include "http/body_text.h"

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

  bool utf8 = !content_type || memoquill::http::encoding_from_content_type(*content_type) == nullptr;
  bool marked =
      body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFE\xFF") || body.starts_with("\xFF\xFE");
  if (utf8 && !marked && simdjson::validate_utf8(body.data(), body.size())) FUZZ_CHECK(text == body);
  return 0;
}
