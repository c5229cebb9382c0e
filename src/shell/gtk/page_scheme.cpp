#include "shell/gtk/page_scheme.h"

#include <string>

#include "shell/origin.h"

namespace shell::gtk {

namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
            std::string_view content_type) {
  auto* held = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(held->size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  // Once headers are set WebKit takes the type from them alone, so Content-Type goes here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& pages = *static_cast<std::shared_ptr<const PageFileProvider>*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (is_local_uri(uri ? uri : "") && path) {
    std::string key = *path ? path : "/";
    if (key == "/") key = "/index.html";
    if (auto compressed = pages->compressed(key)) {
      if (auto body = brotli_decompress(*compressed)) {
        finish(request, 200, "OK", std::move(*body), content_type_for(key));
        return;
      }
      finish(request, 500, "Internal Server Error", "damaged page file\n", "text/plain; charset=utf-8");
      return;
    }
  }
  finish(request, 404, "Not Found", "not found\n", "text/plain; charset=utf-8");
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const PageFileProvider> pages) {
  const std::string scheme(kPageScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new std::shared_ptr<const PageFileProvider>(std::move(pages)),
      [](gpointer data) { delete static_cast<std::shared_ptr<const PageFileProvider>*>(data); });
}

}  // namespace shell::gtk
