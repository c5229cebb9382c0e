// The platform-neutral parts of the shell: origin, page files, paths, tasks, the dialog plugin.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "shell/dialog_plugin.h"
#include "shell/errors.h"
#include "shell/origin.h"
#include "shell/page_files.h"
#include "shell/page_scripts.h"
#include "shell/paths.h"
#include "shell/run_options.h"
#include "shell/task_runtime.h"

namespace shell {
namespace {

// is_local_uri and origin_of must agree on every case. Only the app scheme with host exactly
// localhost, no port and no user part counts as local. origin_of leaves url empty for a local
// origin and keeps the whole URI otherwise.
TEST(Origin, OnlyTheLocalOriginIsLocal) {
  struct Case {
    const char* uri;
    bool local;
  };
  for (auto [uri, local] : std::initializer_list<Case>{
           {"app://localhost/index.html", true},
           {"app://localhost/", true},
           {"app://localhost", true},
           {"app://localhost/assets/x.js?v=1#top", true},
           {"app://localhost.evil/index.html", false},
           {"app://localhost:8080/index.html", false},
           {"app://localhost@evil/index.html", false},
           {"app://evil/index.html", false},
           {"http://localhost/index.html", false},
           {"https://localhost/index.html", false},
           {"data:text/html,app://localhost/", false},
           {"about:blank", false},
           {"", false},
       }) {
    EXPECT_EQ(is_local_uri(uri), local) << uri;
    CallOrigin origin = origin_of(uri);
    EXPECT_EQ(origin.local, local) << uri;
    EXPECT_EQ(origin.url, local ? "" : uri);
  }
  // A leading slash on the path is optional; both forms give one URL.
  EXPECT_EQ(page_url("index.html"), "app://localhost/index.html");
  EXPECT_EQ(page_url("/index.html"), "app://localhost/index.html");
}

// The expected value follows the build flag: without MEMOQUILL_AUTOMATION the argument is never
// read.
TEST(RunOptions, OnlyABuildWithAutomationReadsTheAutomationArgument) {
#ifdef MEMOQUILL_AUTOMATION
  constexpr bool kReadsAutomation = true;
#else
  constexpr bool kReadsAutomation = false;
#endif
  struct Case {
    std::vector<const char*> argv;
    bool automation;
  };
  // argv[0] is the program's name and is skipped, so {"--automation"} alone is false. Only the
  // exact token counts, not "--automation=1" or "automation".
  const Case cases[] = {
      {{"memoquill"}, false},
      {{"memoquill", "--automation"}, kReadsAutomation},
      {{"memoquill", "--other", "--automation"}, kReadsAutomation},
      {{"--automation"}, false},  // the program's own name
      {{"memoquill", "--automation=1"}, false},
      {{"memoquill", "automation"}, false},
  };
  for (const Case& c : cases) {
    RunOptions options = run_options_from(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(options.automation, c.automation) << c.argv.back();
  }
}

// Types are chosen by extension, matched case-sensitively. ".HTML" and "/assets.d/noext" (a dot in
// a folder name only) fall back to application/octet-stream, and only text types carry a charset.
TEST(PageFiles, ContentTypesCarryCharsetsForTexts) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-Do_sgx7P.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-C71Eqp1h.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/logo-BAtM6yYP.png"), "image/png");
  EXPECT_EQ(content_type_for("/assets/favicon-C22s4PUg.ico"), "image/x-icon");
  EXPECT_EQ(content_type_for("/wxapp_qrcode.jpg"), "image/jpeg");
  EXPECT_EQ(content_type_for("/assets.d/noext"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/a.HTML"), "application/octet-stream");
}

TEST(PageFiles, BrotliRoundTripAndDamage) {
  std::string plain;
  // The UTF-8 literal is 18 bytes, and i >> 9 changes the XOR mask every 512 bytes. For example, i
  // = 1000 takes byte 10 XOR 1, giving 200000 bytes that are not one short repeat.
  for (int i = 0; i < 200000; ++i) plain += static_cast<char>("岚知鹊笔记本"[i % 18] ^ (i >> 9));
  // The buffer is sized for the worst case. BrotliEncoderCompress writes the real output size back
  // into `size`, which the resize below trims to.
  size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  std::string packed(size, '\0');
  ASSERT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<uint8_t*>(packed.data())));
  packed.resize(size);
  EXPECT_EQ(brotli_decompress(packed), plain);
  // A cut stream, one byte too many, and non-brotli input all give nullopt. So only one complete
  // stream with nothing after it decodes.
  EXPECT_EQ(brotli_decompress(packed.substr(0, packed.size() / 2)), std::nullopt);
  EXPECT_EQ(brotli_decompress(packed + "x"), std::nullopt);
  EXPECT_EQ(brotli_decompress("not brotli at all"), std::nullopt);
}

// Sets or unsets one environment variable for a scope, then restores the earlier value, or its
// absence, on destruction.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // Copied into a string before setenv runs, since setenv may change the storage getenv pointed
    // into.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value means the variable is absent for this scope.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Keeps the caller's pointer, not a copy, so the name must outlive the Env; here it is always a
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// XDG_CONFIG_HOME is used only when it is an absolute path. If it is unset, empty or relative, the
// folder is HOME/.config. A trailing slash is dropped, and "/" gives the identifier directly under
// the root.
TEST(Paths, ConfigFolderFromXdgOrHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  for (auto [xdg, home, expected] : std::initializer_list<Case>{
           {"/x/config", "/home/u", "/x/config/com.zel.memoquill"},
           {"/x/config/", "/home/u", "/x/config/com.zel.memoquill"},
           {nullptr, "/home/u", "/home/u/.config/com.zel.memoquill"},
           {"", "/home/u/", "/home/u/.config/com.zel.memoquill"},
           {"relative/dir", "/home/u", "/home/u/.config/com.zel.memoquill"},
           {"/", "/home/u", "/com.zel.memoquill"},
       }) {
    // Both live for one iteration only, so each case starts from the restored environment.
    Env a("XDG_CONFIG_HOME", xdg), b("HOME", home);
    auto dir = app_config_dir("com.zel.memoquill");
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir->string(), expected);
  }
}

// Four workers: one task blocks until released and one throws. All 50 counting tasks must still
// finish within 10 s, so neither a stuck worker nor an exception stops the rest.
TEST(TaskRuntime, RunsTasksBesideABlockedOneAndSurvivesAThrow) {
  TaskRuntime tasks(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done = 0;
  tasks.spawn([released] { released.wait(); });  // a task blocked as by an open dialog
  tasks.spawn([] { throw std::runtime_error("broken task"); });
  std::promise<void> all;
  for (int i = 0; i < 50; ++i)
    tasks.spawn([&] {
      // done is atomic, so exactly one task sees 50 and the promise is set once.
      if (++done == 50) all.set_value();
    });
  EXPECT_EQ(all.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Lets the blocked task return before the runtime and the promise go out of scope.
  release.set_value();
}

// Records the request and answers at once with `answer`. pick_folder never answers, and no test
// here calls it.
class FakeDialogs final : public NativeDialogs {
 public:
  void show_message(MessageDialogRequest request, MessageAnswered done) override {
    shown = request;
    done(answer);
  }
  void pick_folder(FolderDialogRequest, FolderPicked) override {}
  std::optional<MessageDialogRequest> shown;
  std::string answer = "Yes";
};

// Writes "ok <json>" or "err <json>" into the caller's string, so one string shows both the
// outcome and its payload.
class RecordingResponder final : public Responder {
 public:
  explicit RecordingResponder(std::string* out) : out_(out) {}
  void resolve(std::string json_text) override { *out_ = "ok " + json_text; }
  void reject(std::string json_value) override { *out_ = "err " + json_value; }

 private:
  std::string* out_;
};

// Each case uses a fresh plugin and fake. Rejections are the shared error texts encoded as JSON
// strings, and input that is not JSON is treated like a missing message.
TEST(DialogPlugin, MessageArgumentsAndAnswers) {
  using nlohmann::json;
  struct Case {
    const char* args;
    std::string expected;
  };
  const std::string command = "plugin:dialog|message";
  for (const auto& [args, expected] : std::initializer_list<Case>{
           {R"({"message":"确定要解绑设备吗？","title":"确认","kind":"warning","buttons":"YesNo"})",
            "ok \"Yes\""},
           {R"({"message":"m"})", "ok \"Yes\""},
           {R"({"message":"m","title":null,"kind":null})", "ok \"Yes\""},
           {R"({})", "err " + json(missing_argument_text(command, "message")).dump()},
           {R"({"message":1})", "err " + json(argument_not_string_text(command, "message")).dump()},
           {R"({"message":"m","title":2})", "err " + json(argument_not_string_text(command, "title")).dump()},
           {R"({"message":"m","buttons":"Maybe"})",
            "err " +
                json(argument_invalid_text(command, "buttons", "expected Ok, OkCancel or YesNo")).dump()},
           {R"({"message":"m","kind":"fatal"})",
            "err " + json(argument_invalid_text(command, "kind", "expected info, warning or error")).dump()},
           {"not json", "err " + json(missing_argument_text(command, "message")).dump()},
       }) {
    FakeDialogs dialogs;
    PluginHost host{dialogs};
    std::string answer;
    auto plugin = make_dialog_plugin();
    Invoke call{command, args, nullptr, std::make_unique<RecordingResponder>(&answer)};
    // handle returns true for "message" even when the arguments are rejected; the outcome goes
    // through the responder.
    EXPECT_TRUE(plugin->handle("message", call, host));
    EXPECT_EQ(answer, expected) << args;
  }
  FakeDialogs dialogs;
  PluginHost host{dialogs};
  std::string answer;
  auto plugin = make_dialog_plugin();
  // The second part checks the parsed fields reach the native request as enums, not strings.
  Invoke call{command, R"({"message":"问题","title":"确认","kind":"warning","buttons":"YesNo"})", nullptr,
              std::make_unique<RecordingResponder>(&answer)};
  ASSERT_TRUE(plugin->handle("message", call, host));
  ASSERT_TRUE(dialogs.shown);
  EXPECT_EQ(dialogs.shown->message, "问题");
  EXPECT_EQ(dialogs.shown->title, "确认");
  EXPECT_EQ(dialogs.shown->kind, MessageKind::warning);
  EXPECT_EQ(dialogs.shown->buttons, MessageButtons::yes_no);
  Invoke other{"plugin:dialog|nope", "{}", nullptr, std::make_unique<RecordingResponder>(&answer)};
  // An unknown sub-command makes handle return false, leaving the call to its caller.
  EXPECT_FALSE(plugin->handle("nope", other, host));
}

TEST(PageScripts, DefineTheGlobalObjectAndTheDialogGroup) {
  EXPECT_NE(page_api_script().find("__QUILLSHELL__"), std::string_view::npos);
  EXPECT_NE(dialog_plugin_script().find("plugin:dialog|message"), std::string_view::npos);
}

}  // namespace
}  // namespace shell
