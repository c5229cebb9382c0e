/*
 * Picks a proxy for a URL from the desktop's settings through GLib's proxy resolver, then turns
 * GLib's proxy URI into one libcurl accepts. The lookup is skipped when a libcurl proxy variable
 * is set, which libcurl reads itself, and outside a desktop session.
 */
#include "http/system_proxy.h"

#include <gio/gio.h>

#include <cstdlib>

namespace memoquill::http {

namespace {

bool curl_proxy_variable_set() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

bool in_desktop_session() {
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> curl_proxy_from_glib(std::string_view uri) {
  size_t scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view scheme = uri.substr(0, scheme_end);
  std::string_view rest = uri.substr(scheme_end);
  // GNOME's "socks" host is a SOCKS 5 proxy; the host name is resolved by the proxy.
  if (scheme == "socks" || scheme == "socks5") return "socks5h" + std::string(rest);
  if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a")
    return std::string(uri);
  return std::nullopt;  // "direct", or a kind libcurl cannot use
}

std::optional<std::string> system_proxy_for(const std::string& url) {
  if (curl_proxy_variable_set() || !in_desktop_session()) return std::nullopt;
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // owned by GLib
  g_autoptr(GError) error = nullptr;
  g_auto(GStrv) proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
  // Only the first proxy that GLib offers is used. A failed lookup or an empty list means no
  // proxy.
  if (!proxies || !proxies[0]) return std::nullopt;
  return curl_proxy_from_glib(proxies[0]);
}

}  // namespace memoquill::http
