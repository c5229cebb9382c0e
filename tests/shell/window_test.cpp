// The real window under Xvfb: the page API, the command bridge, the page scheme and the origin
// check, with test commands behind the bridge.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "window_harness.h"

namespace shell::testing {
namespace {

namespace fs = std::filesystem;

// A page whose module script runs `body` (an async function body with `S` = the shell's global
// object) and reports what it returns.
std::map<std::string, std::string> page_running(const std::string& body) {
  // The inline script records at parse time whether the global object and its dialog group exist,
  // showing the init scripts ran first. The module script reports the body's result, or {crashed}
  // if it throws, so a broken body ends the run instead of timing out.
  return {
      {"/index.html",
       "<!doctype html><html><head><meta charset=utf-8><title>t</title>"
       "<script>window.atStart = typeof window.__QUILLSHELL__ === 'object' && "
       "!!window.__QUILLSHELL__.dialog;</script>"
       "<link rel=stylesheet crossorigin href=/assets/app.css>"
       "<script type=module crossorigin src=/assets/app.js></script></head><body><p "
       "id=p>页面</p></body></html>"},
      {"/assets/app.css", "#p { color: rgb(1, 2, 3); }"},
      {"/assets/app.js",
       "const S = window.__QUILLSHELL__;\n"
       "const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));\n"
       "(async () => {\n" +
           body +
           "\n})().then((r) => S.core.invoke('report', r), (e) => S.core.invoke('report', { crashed: "
           "String(e) }));\n"},
  };
}

// One page makes many bridge calls; settle turns each answer into {ok} or {err} so one report
// holds them all.
TEST(Window, BridgeCarriesCallsAndAnswersEachOnce) {
  WindowHarness harness;
  harness.files = page_running(R"(
    return {
      atStart: window.atStart,
      echo: await settle(S.core.invoke('echo', { a: 1, s: '笔记 "q" \\ /' })),
      noArgs: await settle(S.core.invoke('echo')),
      fail: await settle(S.core.invoke('fail')),
      failType: await S.core.invoke('fail').catch((e) => typeof e),
      unknown: await settle(S.core.invoke('Echo')),
      trailing: await settle(S.core.invoke('echo ')),
      task: await settle(S.core.invoke('task_echo', { n: 7 })),
      dropped: await settle(S.core.invoke('task_throw')),
      parallel: (await Promise.all([...Array(24).keys()].map((n) => S.core.invoke('task_echo', { n })))).map((r) => r.n),
      open: await settle(S.core.invoke('plugin:dialog|open', {})),
      ask: await settle(S.core.invoke('plugin:dialog|ask', {})),
      version: await settle(S.core.invoke('plugin:app|version')),
      nulName: await settle(S.core.invoke('echo\u0000x', { a: 1 })),
      badArgs: await settle(S.core.invoke('plugin:dialog|message', { title: 'x' })),
      badName: await settle(S.core.invoke(42)),
      dialogFns: Object.keys(S.dialog).sort(),
      coreFrozen: Object.isFrozen(S.core),
      secure: window.isSecureContext,
      styled: getComputedStyle(document.getElementById('p')).color,
      origin: location.href,
    };)");
  PageRun run = harness.run();
  ASSERT_FALSE(run.timed_out);
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("crashed")) << r.dump();
  EXPECT_EQ(r["atStart"], true);
  // The arguments come back exactly, including quotes, backslash, slash and non-ASCII text.
  EXPECT_EQ(r["echo"], Json::parse(R"({"ok":{"a":1,"s":"笔记 \"q\" \\ /"}})"));
  // With no arguments the command receives an empty object.
  EXPECT_EQ(r["noArgs"], Json::parse(R"({"ok":{}})"));
  EXPECT_EQ(r["fail"], Json::parse(R"({"err":"读取配置文件失败: 无此文件"})"));
  EXPECT_EQ(r["failType"], "string");  // the rejection is the JSON value, not an Error
  EXPECT_EQ(r["unknown"], Json::parse(R"({"err":"command Echo not found"})"));
  // The trailing space is kept, so the name matches no command.
  EXPECT_EQ(r["trailing"], Json::parse(R"({"err":"command echo  not found"})"));
  EXPECT_EQ(r["task"], Json::parse(R"({"ok":{"n":7}})"));
  // A task that throws still answers the page: the shell rejects its call.
  EXPECT_EQ(r["dropped"], Json::parse(R"({"err":"command task_throw ended without an answer"})"));
  Json expected_parallel = Json::array();
  for (int n = 0; n < 24; ++n) expected_parallel.push_back(n);
  // Promise.all keeps call order, so 0..23 shows each of the 24 parallel answers reached its own
  // call.
  EXPECT_EQ(r["parallel"], expected_parallel);
  EXPECT_EQ(r["open"],
            Json::parse(R"({"err":"command plugin:dialog|open not allowed by the access policy"})"));
  EXPECT_EQ(r["ask"], Json::parse(R"({"err":"command plugin:dialog|ask not allowed by the access policy"})"));
  // plugin:app|version is in the harness's default allowed set and answers the context's
  // package_version.
  EXPECT_EQ(r["version"], Json::parse(R"({"ok":"1.9.0"})"));
  EXPECT_EQ(r["nulName"], Json::parse(R"({"err":"command echo\u0000x not found"})"));
  EXPECT_EQ(
      r["badArgs"]["err"],
      "invalid args `message` for command `plugin:dialog|message`: command plugin:dialog|message missing "
      "required key message");
  // A non-string name is only required to be rejected; the text is not fixed.
  EXPECT_TRUE(r["badName"].contains("err"));
  // All five dialog functions exist on the page even though the gate passes only message.
  EXPECT_EQ(r["dialogFns"], Json::parse(R"(["ask","confirm","message","open","save"])"));
  EXPECT_EQ(r["coreFrozen"], true);
  EXPECT_EQ(r["secure"], true);
  EXPECT_EQ(r["styled"], "rgb(1, 2, 3)");
  EXPECT_EQ(r["origin"], "app://localhost/index.html");
}

// on_report reads the window while it is still open, just before the harness closes it.
TEST(Window, OpensAsConfiguredAndClosesTheLoop) {
  WindowHarness harness;
  harness.files = page_running("return { title: document.title };");
  int width = 0, height = 0;
  bool resizable = true;
  std::string title;
  harness.on_report = [&](gtk::Application& app) {
    gtk_window_get_size(app.window(), &width, &height);
    resizable = gtk_window_get_resizable(app.window());
    title = gtk_window_get_title(app.window());
  };
  PageRun run = harness.run();
  ASSERT_FALSE(run.timed_out);
  // These are the harness's WindowConfig values, and the title is the product name, not the page
  // title.
  EXPECT_EQ(width, 480);
  EXPECT_EQ(height, 750);
  EXPECT_FALSE(resizable);
  EXPECT_EQ(title, "岚知鹊笔记本");
}

// head reports status, content type and body length. hash compares SHA-256 digests as comma-joined
// bytes.
TEST(Window, ServesPageFilesWithTypesAndAnswers404) {
  WindowHarness harness;
  harness.files = page_running(R"(
    const head = async (path) => {
      const res = await fetch(path);
      return { status: res.status, type: res.headers.get('content-type'), size: (await res.arrayBuffer()).byteLength };
    };
    const hash = async (path) => {
      const bytes = await (await fetch(path)).arrayBuffer();
      return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))).join(',');
    };
    return {
      index: await head('/index.html'),
      root: await head('/'),
      script: await head('/assets/app.js'),
      css: await head('/assets/app.css'),
      qr: await head('/wxapp_qrcode.jpg'),
      missing: await head('/assets/missing.js'),
      query: await head('/assets/app.css?v=1'),
      sameQr: (await hash('/wxapp_qrcode.jpg')) === (await hash('/assets/wxapp_qrcode-SBFXrAds.jpg')),
      otherHost: await fetch('app://elsewhere/index.html').then((r) => r.status, (e) => 'refused'),
    };)");
  // 51559 bytes of fixed filler; the size check below shows the body survives the brotli round
  // trip.
  std::string qr(51559, '\0');
  for (size_t i = 0; i < qr.size(); ++i) qr[i] = static_cast<char>((i * 7919) >> 3);
  harness.files["/assets/wxapp_qrcode-SBFXrAds.jpg"] = qr;
  // The alias shares the stored body, so both paths must hash equally.
  harness.aliases["/wxapp_qrcode.jpg"] = "/assets/wxapp_qrcode-SBFXrAds.jpg";
  PageRun run = harness.run();
  ASSERT_FALSE(run.timed_out);
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("crashed")) << r.dump();
  EXPECT_EQ(r["index"]["status"], 200);
  EXPECT_EQ(r["index"]["type"], "text/html; charset=utf-8");
  // "/" serves the index page.
  EXPECT_EQ(r["root"]["status"], 200);
  EXPECT_EQ(r["script"]["type"], "text/javascript; charset=utf-8");
  EXPECT_EQ(r["css"]["type"], "text/css; charset=utf-8");
  EXPECT_EQ(r["qr"]["type"], "image/jpeg");
  EXPECT_EQ(r["qr"]["size"], 51559);
  EXPECT_EQ(r["missing"]["status"], 404);
  // The query string is ignored when looking up the file.
  EXPECT_EQ(r["query"]["status"], 200);
  EXPECT_EQ(r["sameQr"], true);
  // Another host under the same scheme gets no 200, whether by an error status or a refused fetch.
  EXPECT_NE(r["otherHost"], 200);
}

// Frames and pages of other origins must never reach the commands: navigation outside the local
// origin is refused in every frame, and the top page stays ours.
TEST(Window, CallsFromForeignOriginsNeverRun) {
  // foreign_call posts straight to the message handler, bypassing the page API. Each frame settles
  // on load or after 800 ms, so a blocked frame cannot stall the page.
  WindowHarness harness;
  const std::string foreign_call =
      "<script>window.webkit.messageHandlers.quillshell.postMessage({cmd:'from_foreign',args:'{}'})"
      ".then(function(){},function(){});</script>";
  harness.files = page_running(R"(
    const frame = (attrs) => new Promise((resolve) => {
      const f = document.createElement('iframe');
      Object.assign(f, attrs);
      f.onload = () => resolve('loaded');
      setTimeout(() => resolve('timeout'), 800);
      document.body.appendChild(f);
    });
    const call = )" + Json(foreign_call).dump() +
                               R"(;
    await frame({ src: 'data:text/html,' + encodeURIComponent(call) });
    await frame({ src: 'app://elsewhere/index.html' });
    await frame({ src: 'http://127.0.0.1:9/' });
    await frame({ srcdoc: call, sandbox: 'allow-scripts' });
    await frame({ src: '/frame.html' });
    const popup = window.open('data:text/html,' + encodeURIComponent(call));
    location.href = 'data:text/html,' + encodeURIComponent(call);
    await new Promise((r) => setTimeout(r, 800));
    return { href: location.href, popup: popup === null };)");
  // A same-origin frame; its direct post is expected to reach the handler exactly once.
  harness.files["/frame.html"] =
      "<script>window.webkit.messageHandlers.quillshell.postMessage({cmd:'from_local_frame',args:'{}'})</"
      "script>";
  PageRun run = harness.run();
  ASSERT_FALSE(run.timed_out);
  ASSERT_FALSE(run.report.contains("crashed")) << run.report.dump();
  // No frame, popup or navigation from another origin got a call through.
  EXPECT_EQ(run.calls.count("from_foreign"), 0u);
  EXPECT_EQ(run.calls.count("from_local_frame"), 1u);
  // The navigation to data: was refused, so the page kept its address, and window.open returned
  // null.
  EXPECT_EQ(run.report["href"], "app://localhost/index.html");
  EXPECT_EQ(run.report["popup"], true);
}

}  // namespace
}  // namespace shell::testing

namespace shell::testing {
namespace {

namespace fs = std::filesystem;

// Answers the dialogs titled `title` one after the other, each with its shell commands.
std::thread answer_dialogs(const std::string& title, const std::vector<std::string>& answers) {
  // The answering script's path, then the title and each answer as JSON string literals, so each
  // reaches the shell as one double-quoted word.
  std::string command = std::string(MEMOQUILL_ANSWER_DIALOGS) + " " + Json(title).dump();
  for (const auto& answer : answers) command += " " + Json(answer).dump();
  // Started before harness.run and joined after it. run_command blocks until the script has
  // answered every dialog.
  return std::thread([command] { run_command(command); });
}

// Four dialogs are answered in order. Return gives Yes on a YesNo message and Escape gives No.
// Return on a plain message gives Ok, and confirm dismissed with Escape returns false.
TEST(Window, MessageDialogAnswersThePressedButton) {
  WindowHarness harness;
  harness.files = page_running(R"(
    const question = { message: '确定要解绑设备吗？', title: '确认', kind: 'warning', buttons: 'YesNo' };
    return {
      enter: await settle(S.core.invoke('plugin:dialog|message', question)),
      escape: await settle(S.core.invoke('plugin:dialog|message', question)),
      ok: await settle(S.core.invoke('plugin:dialog|message', { message: '已保存', title: '确认' })),
      confirmed: await S.dialog.confirm('继续吗？', { title: '确认' }),
    };)");
  // The answers follow the order in which the page opens the dialogs.
  std::thread answers = answer_dialogs(
      "确认", {"xdotool key Return", "xdotool key Escape", "xdotool key Return", "xdotool key Escape"});
  PageRun run = harness.run();
  answers.join();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.report["enter"], Json::parse(R"({"ok":"Yes"})"));
  EXPECT_EQ(run.report["escape"], Json::parse(R"({"ok":"No"})"));
  EXPECT_EQ(run.report["ok"], Json::parse(R"({"ok":"Ok"})"));
  EXPECT_EQ(run.report["confirmed"], false);
}

// Puts `text` on the clipboard and pastes it into the focused GTK widget. Typing a path into the
// folder chooser races its inline completion on a loaded machine (a late completion repeats a
// segment); a paste inserts the whole text at once.
std::string gtk_pasting(const std::string& text) {
  // The text goes inside single quotes. A short sleep lets the clipboard settle before ctrl+v.
  return "printf '%s' '" + text +
         "' | xclip -selection clipboard >/dev/null 2>&1; sleep 0.2; xdotool key ctrl+v; ";
}

// A "pick" command opens the folder chooser from a worker task, then answers the picked path or
// null.
TEST(Window, FolderDialogAnswersThePickedFolderOrNothing) {
  memoquill::test_support::TempDir temp;
  fs::create_directories(temp.path() / "起点");
  fs::create_directories(temp.path() / "读书 笔记");
  WindowHarness harness;
  std::vector<FolderDialogRequest> seen;
  harness.extra = [&](Invoke& call) {
    if (call.command != "pick") return false;
    // Moved into a shared_ptr so the task owns the responder after the handler returns true.
    auto shared = std::make_shared<Invoke>(std::move(call));
    shared->app->spawn_task([shared, start = temp.path() / "起点"] {
      // As the folder command does: ask from a worker thread and wait there for the answer.
      auto answer = std::make_shared<std::promise<std::optional<fs::path>>>();
      auto done = answer->get_future();
      shared->app->pick_folder({"选择笔记保存目录", start},
                               [answer](std::optional<fs::path> picked) { answer->set_value(picked); });
      // After 30 s without an answer the task returns without resolving the call.
      if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return;  // left unanswered
      auto picked = done.get();
      // The picked path is encoded as a JSON string; a cancel answers null.
      shared->responder->resolve(picked ? Json(picked->string()).dump() : "null");
    });
    return true;
  };
  harness.files = page_running(R"(
    return {
      picked: await settle(S.core.invoke('pick')),
      cancelled: await settle(S.core.invoke('pick')),
    };)");
  // The target holds a space and non-ASCII text, which is why it is pasted rather than typed.
  const std::string target = (temp.path() / "读书 笔记").string();
  std::thread answers =
      answer_dialogs("选择笔记保存目录",
                     {"xdotool key ctrl+l; " + gtk_pasting(target + "/") + "sleep 0.3; xdotool key Return",
                      "xdotool key Escape"});
  PageRun run = harness.run();
  answers.join();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.report["picked"]["ok"], target);
  EXPECT_EQ(run.report["cancelled"], Json::parse(R"({"ok":null})"));
}

}  // namespace
}  // namespace shell::testing
