/*
 * Builds and runs the GTK window with its WebKit view and tears both down again. start checks the
 * context, creates the web context with the page scheme, the view with the init scripts and
 * navigation policy, and the window. It then creates the task runtime, dialogs, application handle
 * and bridge, and loads the page. run pumps the GTK loop until the window's destroy handler quits
 * it. The destructor releases the parts in a fixed order, so that pending tasks and dialog
 * requests end before the bridge and web context go.
 */
#include "shell/gtk/application.h"

#include <atomic>
#include <string>
#include <thread>

#include "shell/app_plugin.h"
#include "shell/gtk/app_handle.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/main_thread_ref.h"
#include "shell/gtk/page_scheme.h"
#include "shell/origin.h"
#include "shell/task_runtime.h"

namespace shell::gtk {

using WebContextRef = MainThreadRef<WebKitWebContext, g_object_ref, g_object_unref>;

// window and view are set to null by the window's destroy handler, so checks of window tell
// whether the window still exists.
struct Application::State {
  ShellContext context;
  RunOptions options;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandHandler handler;

  WebContextRef web_context;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<TaskRuntime> tasks;
  std::shared_ptr<GtkDialogs> dialogs;
  std::shared_ptr<GtkAppHandle> app;
  std::unique_ptr<Bridge> bridge;
};

namespace {

// Only the page files of the local origin may be shown: every navigation elsewhere, in any frame,
// and every new window is refused, so the view's URI always names the page that is calling.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer) {
  // Returning TRUE marks the decision as taken here; new windows are never opened.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without a URI is checked as the empty string.
    if (is_local_uri(uri ? uri : "")) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // Other decision types, such as responses, are left to WebKit's default handling.
  return FALSE;
}

void apply_window_config(GtkWindow* window, WebKitWebView* view, const WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // A window that cannot be resized takes its size from its child.
  gtk_widget_set_size_request(GTK_WIDGET(view), config.width, config.height);
  gtk_window_set_resizable(window, config.resizable);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, config.focus);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

void set_icon(GtkWindow* window, const RgbaImage& icon) {
  // The size is computed in size_t. A 16 by 16 icon needs 16 * 16 * 4 = 1024 bytes; with fewer
  // bytes, or a zero or negative side, the window keeps no icon.
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() < size_t(icon.width) * icon.height * 4) return;
  // The pixels are constant data of the program: referenced, not copied.
  g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  gtk_window_set_icon(window, pixbuf);
}

// Each WebDriver request for a view is answered with the one view of the application.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebKitWebView*>(data);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<Application::State*>(data);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->context.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  // The view pointer is taken when the session starts.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), state->view);
}

// Lets the queued tasks run to their end and joins the workers, while this (main) thread goes on
// running what they hand to it: answers to release here, dialog requests to drop. Joining here
// directly would leave a task that waits for the main thread waiting for ever.
void finish_tasks(std::unique_ptr<TaskRuntime> tasks) {
  if (!tasks) return;
  // finished is set before the wakeup, so the iteration that the wakeup ends sees it and the loop
  // stops.
  std::atomic<bool> finished = false;
  std::thread closer([&] {
    tasks.reset();
    finished = true;
    g_main_context_wakeup(nullptr);
  });
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  closer.join();
}

}  // namespace

Application::Application(ShellContext context, std::vector<std::unique_ptr<Plugin>> plugins,
                         CommandHandler handler, RunOptions options)
    : state_(std::make_unique<State>()) {
  state_->context = std::move(context);
  state_->options = options;
  state_->plugins = std::move(plugins);
  state_->handler = std::move(handler);
}

// Destroying the window first runs its destroy handler. Detaching tasks makes later spawns drop
// their work. Resetting dialogs expires the handle's weak pointer. The bridge and web context go
// only after the tasks have finished.
Application::~Application() {
  if (state_->window) gtk_widget_destroy(state_->window);
  if (state_->app) state_->app->detach_tasks();
  state_->dialogs.reset();  // dialogs asked for from now on are dropped uncalled
  finish_tasks(std::move(state_->tasks));
  state_->bridge.reset();
  state_->web_context.reset();
}

memoquill::Result<void> Application::start() {
  auto& s = *state_;
  // Only the first window config is used.
  if (s.context.windows.empty()) return memoquill::fail("the context names no window");
  if (!s.context.pages) return memoquill::fail("the context holds no page files");
  if (!s.context.access) return memoquill::fail("the context holds no access policy");
  const WindowConfig& config = s.context.windows.front();

  s.web_context = WebContextRef(webkit_web_context_new());
  WebKitWebContext* web_context = s.web_context.get();
  register_page_scheme(web_context, s.context.pages);
  if (s.options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    // The State lives behind a unique_ptr, so its address stays the same as long as the
    // Application exists.
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &s);
  }

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  // Each script runs in the top frame only, at document start, in the order of the list.
  for (auto script : s.context.init_scripts) {
    std::string source(script);
    g_autoptr(WebKitUserScript) user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
  }
  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                        "user-content-manager", content, "is-controlled-by-automation",
                                        s.options.automation ? TRUE : FALSE, nullptr));
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(s.window);
  apply_window_config(window, s.view, config);
  if (s.context.default_window_icon) set_icon(window, *s.context.default_window_icon);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  // Clearing both pointers here lets run, close, window() and the destructor see that the window
  // is gone.
  g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* state = static_cast<State*>(data);
                     state->window = nullptr;
                     state->view = nullptr;
                     gtk_main_quit();
                   }),
                   &s);
  // window.close() of the page, or the end of a WebDriver session.
  g_signal_connect_swapped(s.view, "close", G_CALLBACK(gtk_widget_destroy), s.window);

  s.tasks = std::make_unique<TaskRuntime>();
  s.dialogs = std::make_shared<GtkDialogs>(window);
  // The handle holds the dialogs only weakly, and holds a raw task pointer that detach_tasks
  // clears before the runtime is destroyed.
  s.app = std::make_shared<GtkAppHandle>(s.context.identifier, s.dialogs, s.tasks.get());
  // Appended after the caller's plugins; route_plugin takes the first plugin whose name matches.
  s.plugins.push_back(
      make_app_plugin({s.context.package_name, s.context.package_version, s.context.identifier}));
  // The plugins and handler are moved into the bridge, leaving them empty in the State.
  s.bridge = std::make_unique<Bridge>(BridgeParts{config.label, s.context.access, std::move(s.plugins),
                                                  std::move(s.handler), s.app, s.dialogs.get()});
  s.bridge->attach(s.view);

  // Loaded only after the bridge is attached, so the page's first calls find the message handler.
  webkit_web_view_load_uri(s.view, page_url(config.url).c_str());
  // A window that is not visible still has a loop for run, since window is set.
  if (config.visible) gtk_widget_show_all(s.window);
  return {};
}

void Application::run() {
  // Returns at once when start failed or the window is already closed.
  if (state_->window) gtk_main();
}

void Application::close() {
  if (state_->window) gtk_widget_destroy(state_->window);
}

GtkWindow* Application::window() const { return state_->window ? GTK_WINDOW(state_->window) : nullptr; }
WebKitWebView* Application::view() const { return state_->view; }

}  // namespace shell::gtk
