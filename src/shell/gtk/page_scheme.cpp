/*
 * Serves app-scheme requests from the brotli-compressed page files. register_page_scheme marks the
 * scheme secure and CORS-enabled and hands serve to WebKit, together with the shared provider
 * wrapped in GlibData; WebKit releases that wrapper through the destroy function it is given.
 * serve turns the request path into a provider key and decompresses the stored body. It answers
 * 200, 500 when the body does not decompress, or 404 for any other URI or a missing file; finish
 * wraps every body in a memory stream with its status and Content-Type.
 */
#include "shell/gtk/page_scheme.h"

#include <memory>
#include <string>

#include "shell/gtk/glib_data.h"
#include "shell/origin.h"

namespace shell::gtk {

namespace {

using SharedPages = std::shared_ptr<const PageFileProvider>;

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
            std::string_view content_type) {
  // The bytes stay in the string, which the GBytes owns.
  auto held = std::make_unique<std::string>(std::move(body));
  // Data and size are read before held is moved into adopt below, since held is empty after that
  // move; the pointer stays valid because moving the unique_ptr does not move the string.
  const char* data = held->data();
  const gsize size = held->size();
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(data, size, &GlibData<std::string>::destroy,
                                                       GlibData<std::string>::adopt(std::move(held)));
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, reason);
  // Once headers are set WebKit takes the type from them alone, so Content-Type goes here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& pages = GlibData<SharedPages>::of(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null URI becomes "", which fails the local-origin test, and a null path also falls through
  // to 404.
  if (is_local_uri(uri ? uri : "") && path) {
    std::string key = *path ? path : "/";
    if (key == "/") key = "/index.html";
    if (auto compressed = pages->compressed(key)) {
      if (auto body = brotli_decompress(*compressed)) {
        finish(request, 200, "OK", std::move(*body), content_type_for(key));
        return;
      }
      // The file exists but its stored bytes are not a complete brotli stream.
      finish(request, 500, "Internal Server Error", "damaged page file\n", "text/plain; charset=utf-8");
      return;
    }
  }
  finish(request, 404, "Not Found", "not found\n", "text/plain; charset=utf-8");
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const PageFileProvider> pages) {
  // The string_view constant is copied into a std::string to get the NUL-terminated text the
  // WebKit calls need.
  const std::string scheme(kPageScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         GlibData<SharedPages>::make(std::move(pages)),
                                         &GlibData<SharedPages>::destroy);
}

}  // namespace shell::gtk
