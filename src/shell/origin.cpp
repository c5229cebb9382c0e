#include "shell/origin.h"

namespace shell {

std::string page_url(std::string_view path) {
  std::string url(kPageOrigin);
  if (!path.starts_with('/')) url += '/';
  url += path;
  return url;
}

bool is_local_uri(std::string_view uri) {
  // WebKit hands over normalised URIs (lower-case scheme and host), so an exact prefix match is the
  // whole test: "app://localhost.evil/", "app://localhost:1/" and "app://localhost@x/" all fail it.
  if (!uri.starts_with(kPageOrigin)) return false;
  std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/';
}

CallOrigin origin_of(std::string_view page_uri) {
  if (is_local_uri(page_uri)) return CallOrigin{true, {}};
  return CallOrigin{false, std::string(page_uri)};
}

}  // namespace shell
