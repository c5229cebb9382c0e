#pragma once
// The command bridge: carries page calls from the web view's message handler to the access check,
// the plugins and the command handler, and their answers back.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/access.h"
#include "shell/app_handle.h"
#include "shell/gtk/main_thread_ref.h"
#include "shell/invoke.h"
#include "shell/plugin.h"

namespace shell::gtk {

using JsContextRef = MainThreadRef<JSCContext, g_object_ref, g_object_unref>;

// The name of the script message handler that the page API script posts to.
inline constexpr const char* kBridgeHandlerName = "quillshell";

struct BridgeParts {
  std::string window_label;
  std::shared_ptr<const AccessGate> access;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandHandler handler;
  std::shared_ptr<AppHandle> app;
  NativeDialogs* dialogs = nullptr;
};

// Lives on the main thread, like the WebKit objects it holds; the responders it hands out may
// settle and be dropped on any thread.
class Bridge {
 public:
  explicit Bridge(BridgeParts parts) : parts_(std::move(parts)) {}
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler on the view's content manager; calls are checked against the
  // view's current URI.
  void attach(WebKitWebView* view);

  // One call, on the main thread.
  void dispatch(std::string command, std::string args_json, std::unique_ptr<Responder> responder);

 private:
  bool route_plugin(Invoke& call);

  BridgeParts parts_;
  WebKitWebView* view_ = nullptr;
  using ContentManagerRef = MainThreadRef<WebKitUserContentManager, g_object_ref, g_object_unref>;
  ContentManagerRef content_;
  gulong signal_ = 0;
};

}  // namespace shell::gtk
