#pragma once
// An answer body as text, decoded the way the WHATWG Encoding Standard decodes: the charset of
// the Content-Type (UTF-8 when none applies), a byte-order mark that wins over it and is removed,
// and U+FFFD for every malformed sequence.

#include <optional>
#include <string>
#include <string_view>

#include "http/encoding_labels.h"

namespace memoquill::http {

// The encoding named by the charset parameter of a Content-Type value; null when the value holds
// anything but printable ASCII and tabs, is no MIME type, has no charset or an unknown label.
const Encoding* encoding_from_content_type(std::string_view content_type);

// The standard's "decode" of `bytes` with `fallback` as the encoding when no byte-order mark
// decides. UTF-8 that validates is moved through without a copy.
std::string decode_text(std::string bytes, const Encoding& fallback);

// decode_text with the encoding of the Content-Type header (absent: UTF-8).
std::string decode_body(std::string bytes, std::optional<std::string_view> content_type);

}  // namespace memoquill::http
