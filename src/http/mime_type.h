#pragma once
// A MIME type parsed by the WHATWG MIME Sniffing Standard's algorithm ("parse a MIME type"), the
// way a browser reads a Content-Type header. The input is taken byte by byte as code points
// U+0000 to U+00FF (an isomorphic decoding of the header value).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace memoquill::http {

struct MimeType {
  std::string type;     // ASCII lower case
  std::string subtype;  // ASCII lower case
  // Names in ASCII lower case; the first occurrence of a name wins, later ones are dropped.
  std::vector<std::pair<std::string, std::string>> parameters;

  std::optional<std::string_view> parameter(std::string_view name) const;
};

// Nothing when the text is not a MIME type ("/html", "text/", "text html", ...).
std::optional<MimeType> parse_mime_type(std::string_view text);

}  // namespace memoquill::http
