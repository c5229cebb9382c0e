// Content-Type: a parsed MIME type has a non-empty type and subtype of HTTP token code points in
// lower case and parameters named once each; written out again by the standard's serialisation it
// parses back to the same value. The charset look-up takes any value.
#include <algorithm>

#include "fuzz_check.h"
#include "http/body_text.h"
#include "http/mime_type.h"

namespace {

bool is_token_code_point(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_lower_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_token_code_point(c) && !(c >= 'A' && c <= 'Z');
  });
}

// "Serialize a MIME type": a value that is empty or holds a non-token code point is quoted, with
// a backslash before every quote and backslash.
std::string serialize(const memoquill::http::MimeType& mime) {
  std::string out = mime.type + "/" + mime.subtype;
  for (const auto& [name, value] : mime.parameters) {
    out += ";" + name + "=";
    if (!value.empty() && std::all_of(value.begin(), value.end(), is_token_code_point)) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view text = fuzz::text_of(data, size);
  (void)memoquill::http::encoding_from_content_type(text);
  std::optional<memoquill::http::MimeType> mime = memoquill::http::parse_mime_type(text);
  if (!mime) return 0;
  FUZZ_CHECK(is_lower_token(mime->type));
  FUZZ_CHECK(is_lower_token(mime->subtype));
  for (size_t i = 0; i < mime->parameters.size(); ++i) {
    FUZZ_CHECK(is_lower_token(mime->parameters[i].first));
    for (size_t j = 0; j < i; ++j) FUZZ_CHECK(mime->parameters[j].first != mime->parameters[i].first);
  }
  std::optional<memoquill::http::MimeType> again = memoquill::http::parse_mime_type(serialize(*mime));
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->type == mime->type && again->subtype == mime->subtype);
  FUZZ_CHECK(again->parameters == mime->parameters);
  return 0;
}
