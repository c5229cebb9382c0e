/*
 * Turns a body's bytes into UTF-8 text. decode_body takes the encoding from the Content-Type's
 * charset, or UTF-8 when there is none, and hands it to decode_text as the fallback. A byte-order
 * mark then overrides it and is dropped. Text that validates as UTF-8 is returned in its own
 * buffer, and anything else goes through decode_with.
 */
#include "http/body_text.h"

#include <algorithm>

#include <simdjson.h>

#include "http/encoding_decoders.h"
#include "http/mime_type.h"

namespace memoquill::http {

namespace {

bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace

const Encoding* encoding_from_content_type(std::string_view content_type) {
  // Control characters and non-ASCII bytes end the lookup before any parsing.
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

  if (encoding->decoder == Decoder::utf8 && simdjson::validate_utf8(view.data(), view.size())) {
    // Removes the mark in place, so the buffer that came in is the one returned.
    if (view.size() != bytes.size()) bytes.erase(0, bytes.size() - view.size());
    return bytes;
  }
  return decode_with(*encoding, view);
}

std::string decode_body(std::string bytes, std::optional<std::string_view> content_type) {
  const Encoding* encoding = content_type ? encoding_from_content_type(*content_type) : nullptr;
  return decode_text(std::move(bytes), encoding ? *encoding : utf8_encoding());
}

}  // namespace memoquill::http
