/*
 * Builds a test shell in a real GTK window. Plain page bodies are brotli-compressed into
 * TestPages, and a TestGate decides which calls pass. WindowHarness::run assembles a fixed
 * ShellContext, installs a handler for the test commands, and drives the GTK main loop until the
 * page calls "report" or a 60-second watchdog fires. The handler and the watchdog both write into
 * the PageRun that run returns. The on_started, on_report and extra hooks let a test act on the
 * window or add commands.
 */
#include "window_harness.h"

#include <brotli/encode.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/dialog_plugin.h"
#include "shell/page_scripts.h"

namespace shell::testing {

namespace {

// Compresses as the program's page store expects. BrotliEncoderCompress writes the actual length
// back into `size`, which trims the buffer.
std::string brotli(const std::string& plain) {
  size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const uint8_t*>(plain.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

}  // namespace

TestPages::TestPages(const std::map<std::string, std::string>& files) {
  // Each body is held by a shared const string, so an alias shares the stored bytes rather than
  // compressing them again.
  for (const auto& [path, body] : files) files_[path] = std::make_shared<const std::string>(brotli(body));
}

void TestPages::alias(const std::string& path, const std::string& existing) {
  // at throws unless `existing` was added first, which is why run applies aliases after building
  // from `files`.
  files_[path] = files_.at(existing);
}

std::optional<std::string_view> TestPages::compressed(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  // The view points into the string owned by files_, and stays valid while this TestPages lives.
  return std::string_view(*it->second);
}

bool TestGate::permits(const CallSite& call) const {
  // A call that is not local, or not from the window labelled "main", is refused outright.
  // Non-plugin names then pass on to the handler, and plugin names only if listed exactly.
  if (!call.origin.local || call.window_label != "main") return false;
  if (!call.command.starts_with("plugin:")) return true;
  return allowed_.contains(call.command);
}

WindowHarness::WindowHarness() {
  // A static, so gtk_init_check runs once per process and later harnesses reuse its result.
  static bool initialised = gtk_init_check(nullptr, nullptr);
  if (!initialised) std::abort();
}

WindowHarness::~WindowHarness() = default;

PageRun WindowHarness::run() {
  PageRun result;
  // Rebuilt on every run from `files`, so edits a test makes before run take effect.
  auto pages = std::make_shared<TestPages>(files);
  for (const auto& [path, existing] : aliases) pages->alias(path, existing);

  ShellContext context;
  context.product_name = "岚知鹊笔记本";
  context.identifier = "com.zel.memoquill";
  context.package_name = context.product_name;
  context.package_version = "1.9.0";
  WindowConfig window;
  window.title = context.product_name;
  window.width = 480;
  window.height = 750;
  window.resizable = false;
  window.center = true;
  context.windows.push_back(window);
  context.init_scripts = {page_api_script(), dialog_plugin_script()};
  context.pages = pages;
  context.access = std::make_shared<TestGate>(allowed_plugin_commands);

  gtk::Application* running = nullptr;
  auto handler = [&](Invoke& call) -> bool {
    // Records every name that reaches the handler, so a test can show a refused command never
    // arrived.
    result.calls.insert(call.command);
    if (call.command == "report") {
      result.report = Json::parse(call.args_json);
      call.responder->resolve("null");
      // Runs while the window is still open, before close.
      if (on_report) on_report(*running);
      running->close();
      return true;
    }
    if (call.command == "echo") {
      call.responder->resolve(call.args_json);
      return true;
    }
    if (call.command == "fail") {
      call.responder->reject(R"("读取配置文件失败: 无此文件")");
      return true;
    }
    if (call.command == "task_echo" || call.command == "task_throw") {
      // The app pointer is taken before `call` is moved into the shared Invoke below.
      auto app = call.app;
      // Moving the Invoke into a shared_ptr lets the copyable task own the responder after this
      // handler returns. task_throw throws without answering, which the page sees as "ended
      // without an answer".
      app->spawn_task([call = std::make_shared<Invoke>(std::move(call))] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (call->command == "task_throw") throw std::runtime_error("the task broke down");
        call->responder->resolve(call->args_json);
      });
      return true;
    }
    // Unknown commands go to `extra`; with none set the answer is false.
    return extra && extra(call);
  };

  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_dialog_plugin());
  gtk::Application app(std::move(context), std::move(plugins), handler);
  running = &app;
  // A failed start is reported as a timeout, so a test's ASSERT_FALSE(timed_out) catches it.
  if (!app.start()) {
    result.timed_out = true;
    return result;
  }
  if (on_started) on_started(app);
  using Watch = std::pair<gtk::Application*, PageRun*>;
  // The heap Watch is freed by the destroy notify whether the timer fires or is removed. Firing
  // marks the run timed out and closes the app.
  guint timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, 60,
      [](gpointer data) -> gboolean {
        auto* pair = static_cast<Watch*>(data);
        pair->second->timed_out = true;
        pair->first->close();
        return G_SOURCE_REMOVE;
      },
      new Watch(&app, &result), [](gpointer data) { delete static_cast<Watch*>(data); });
  app.run();
  // A timer that fired already removed itself by returning G_SOURCE_REMOVE, so only a pending one
  // is removed here.
  if (!result.timed_out) g_source_remove(timer);
  // Let answers queued for the closed page run out before the next test.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  return result;
}

// Blocks until the command exits; callers run it on a thread of their own.
int run_command(const std::string& command_line) { return std::system(command_line.c_str()); }

}  // namespace shell::testing
