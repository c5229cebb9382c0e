#include "shell/gtk/bridge.h"

#include <array>
#include <mutex>
#include <optional>

#include "shell/errors.h"
#include "shell/gtk/main_thread.h"
#include "shell/json_text.h"
#include "shell/origin.h"

namespace shell::gtk {

namespace {

// The shell's core plugins: the policy may allow their commands, which this shell does not provide.
constexpr std::array<std::string_view, 9> kCorePlugins{"app",       "event", "image",   "menu",  "path",
                                                       "resources", "tray",  "webview", "window"};

using ReplyRef = MainThreadRef<WebKitScriptMessageReply, webkit_script_message_reply_ref,
                               webkit_script_message_reply_unref>;

// A reply of WebKit kept until the call is settled, with the message's context, which its answer
// value is made in (its last reference may be ours: releasing it then tears down a JavaScriptCore VM).
// Main thread only, like all it holds; it travels to the main thread by moves alone. Released
// unanswered, WebKit rejects the page's call.
class KeptReply {
 public:
  KeptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(ReplyRef::add_ref(reply)), context_(JsContextRef::add_ref(context)) {}

  // The page-side script unwraps the envelope.
  void answer(const std::string& envelope) {
    g_autoptr(JSCValue) value = jsc_value_new_string(context_.get(), envelope.c_str());
    webkit_script_message_reply_return_value(reply_.get(), value);
  }

 private:
  ReplyRef reply_;
  JsContextRef context_;
};

// Answers a call once, from any thread, and may be destroyed on any thread: the kept reply is
// moved into work for the main thread, where it is answered and released.
class ReplyResponder final : public Responder {
 public:
  ReplyResponder(std::string command, KeptReply reply)
      : command_(std::move(command)), reply_(std::move(reply)) {}
  ~ReplyResponder() override { settle("{\"err\":" + json_string(command_unanswered_text(command_)) + "}"); }

  void resolve(std::string json_text) override { settle("{\"ok\":" + json_text + "}"); }
  void reject(std::string json_value) override { settle("{\"err\":" + json_value + "}"); }

 private:
  void settle(std::string envelope) {
    std::optional<KeptReply> reply;
    {
      std::lock_guard lock(mutex_);
      reply.swap(reply_);
    }
    if (!reply) return;
    on_main_thread(
        [reply = std::move(*reply), envelope = std::move(envelope)]() mutable { reply.answer(envelope); });
  }

  std::string command_;
  std::mutex mutex_;
  std::optional<KeptReply> reply_;  // empty once settled
};

// The whole text, NUL characters included: a name cut at its first NUL would be another name.
std::string string_property(JSCValue* message, const char* name) {
  std::string text;
  g_autoptr(JSCValue) value = jsc_value_object_get_property(message, name);
  if (value && jsc_value_is_string(value)) {
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (data) text.assign(data, size);
  }
  return text;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  if (!jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "malformed call of the command bridge");
    return TRUE;
  }
  std::string command = string_property(message, "cmd");
  std::string args = string_property(message, "args");
  if (args.empty()) args = "{}";
  KeptReply kept(reply, jsc_value_get_context(message));
  bridge->dispatch(command, std::move(args), std::make_unique<ReplyResponder>(command, std::move(kept)));
  return TRUE;
}

void reject_text(Invoke& call, const std::string& text) {
  if (call.responder) call.responder->reject(json_string(text));
}

}  // namespace

Bridge::~Bridge() {
  if (content_) g_signal_handler_disconnect(content_.get(), signal_);
}

void Bridge::attach(WebKitWebView* view) {
  view_ = view;
  content_ = ContentManagerRef::add_ref(webkit_web_view_get_user_content_manager(view));
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kBridgeHandlerName,
                                                                         nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  signal_ = g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);
}

void Bridge::dispatch(std::string command, std::string args_json, std::unique_ptr<Responder> responder) {
  check_main_thread();
  // Message handlers are reachable from every frame; navigation outside the local origin is refused,
  // and the view's URI tells whether the page that calls is still ours.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  CallOrigin origin = origin_of(uri ? uri : "");
  Invoke call{std::move(command), std::move(args_json), parts_.app, std::move(responder)};
  CallSite site{call.command, parts_.window_label, parts_.window_label, origin};
  if (!parts_.access || !parts_.access->permits(site)) {
    reject_text(call, command_not_allowed_text(call.command));
    return;
  }
  bool handled = call.command.starts_with("plugin:") ? route_plugin(call) : parts_.handler(call);
  if (!handled) reject_text(call, command_not_found_text(call.command));
}

bool Bridge::route_plugin(Invoke& call) {
  std::string_view key(call.command);
  key.remove_prefix(std::string_view("plugin:").size());
  auto bar = key.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view plugin = key.substr(0, bar);
  std::string_view command = key.substr(bar + 1);
  for (auto& candidate : parts_.plugins) {
    if (candidate->name() != plugin) continue;
    PluginHost host{*parts_.dialogs};
    return candidate->handle(command, call, host);
  }
  for (auto core : kCorePlugins) {
    if (core == plugin) {
      reject_text(call, command_not_implemented_text(call.command));
      return true;
    }
  }
  return false;
}

}  // namespace shell::gtk
