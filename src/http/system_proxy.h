#pragma once
// The proxy of the desktop's settings, for the requests that libcurl's own proxy variables leave
// alone (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY; no_proxy applies either way).

#include <optional>
#include <string>
#include <string_view>

namespace memoquill::http {

// The proxy URL to give libcurl for `url`, or nothing for a direct connection. Asks GLib's proxy
// resolver (GNOME's settings, libproxy) only in a desktop session and only when none of libcurl's
// proxy variables is set. May block while the resolver works.
std::optional<std::string> system_proxy_for(const std::string& url);

// One answer of GLib's resolver ("direct://", "http://host:port", "socks://host:port", ...) as a
// proxy URL for libcurl; nothing for a direct connection or a scheme libcurl does not speak.
std::optional<std::string> curl_proxy_from_glib(std::string_view uri);

}  // namespace memoquill::http
