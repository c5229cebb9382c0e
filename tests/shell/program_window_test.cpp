// The program's own context in the real window: the built page files served under app://localhost,
// the two global scripts, the access policy in front of the bridge and the dispatcher behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/dispatch.h"
#include "context/shell_context.h"
#include "shell/app_plugin.h"
#include "shell/dialog_plugin.h"
#include "shell/gtk/application.h"
#include "support/temp_dir.h"
#include "window_harness.h"

namespace shell::testing {
namespace {

// Runs at document start after the shell's scripts: it probes the program from the page's side
// once the page has loaded, then reports.
constexpr const char* kProbe = R"js(
window.addEventListener('load', async () => {
  const S = window.__QUILLSHELL__;
  const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));
  const bytes = async (path) => new Uint8Array(await (await fetch(path)).arrayBuffer());
  const digest = async (data) => btoa(String.fromCharCode(...new Uint8Array(await crypto.subtle.digest('SHA-256', data))));
  const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
  const index = await fetch('/index.html');
  const script = document.querySelector('script[type=module]').getAttribute('src');
  const qr = document.querySelector('img[src*="wxapp_qrcode"]')?.getAttribute('src');
  const r = {
    guardFound: typeof S?.core?.invoke === 'function' && typeof S?.dialog?.message === 'function',
    csp: index.headers.get('content-security-policy'),
    indexType: index.headers.get('content-type'),
    qrPath: qr,
    sameQr: same(await bytes('/wxapp_qrcode.jpg'), await bytes(qr)),
    qrSize: (await bytes('/wxapp_qrcode.jpg')).length,
    scriptDigest: "'sha256-" + (await digest(await bytes(script))) + "'",
    missing: (await fetch('/assets/nothing.js')).status,
    readConfig: await settle(S.core.invoke('read_config')),
    wrongCase: await settle(S.core.invoke('Read_config')),
    open: await settle(S.core.invoke('plugin:dialog|open', {})),
    save: await settle(S.core.invoke('plugin:dialog|save', {})),
    ask: await settle(S.core.invoke('plugin:dialog|ask', { message: 'x' })),
    windowClose: await settle(S.core.invoke('plugin:window|close')),
    corePrefix: await settle(S.core.invoke('plugin:core:app|version')),
    version: await settle(S.core.invoke('plugin:app|version')),
    name: await settle(S.core.invoke('plugin:app|name')),
    identifier: await settle(S.core.invoke('plugin:app|identifier')),
    shellVersion: await settle(S.core.invoke('plugin:app|memoquill_shell_version')),
    bundleType: await settle(S.core.invoke('plugin:app|bundle_type')),
    appHide: await settle(S.core.invoke('plugin:app|app_hide')),
    nulCommand: await settle(S.core.invoke('read_config\u0000x')),
    nulPlugin: await settle(S.core.invoke('plugin:dialog|message\u0000x', { message: 'x' })),
    badNotesDir: await settle(S.core.invoke('save_notes_dir', { notesDir: null })),
    title: document.title,
  };
  await S.core.invoke('probe_report', r);
});
)js";

// Builds the real context from the embedded page assets and appends the probe script. It runs the
// window until the probe's probe_report call closes it, or until a 60-second timer does. It then
// checks each probe result against the context, the built page directory and the access policy.
TEST(ProgramWindow, ServesTheBuiltPageBehindThePolicy) {
  memoquill::test_support::TempDir temp;  // the configuration folder of this run
  // The program's commands read and write configuration under this variable, so a fresh empty
  // folder keeps the run apart from the user's files. This is why read_config answers ok with null
  // below.
  setenv("XDG_CONFIG_HOME", temp.path().c_str(), 1);
  // Must come before any GTK object. The harness constructor aborts the process when GTK cannot
  // initialise.
  WindowHarness harness;  // initialises GTK

  auto built = context::app_context(context::embedded_page_assets());
  ASSERT_TRUE(built.ok()) << built.error();
  // The digest the built assets record for their first script. The probe recomputes
  // 'sha256-<base64>' over the module script it fetched, so equality ties the served bytes to this
  // record.
  std::string expected_digest = built->page_assets->script_hashes().at(0);
  // Moves the built value out, so `built` is not read after this line.
  ShellContext shell_context = context::to_shell_context(std::move(built).value());
  // Pushed after the shell's own scripts, so __QUILLSHELL__ exists by the time the probe's load
  // listener reads it.
  shell_context.init_scripts.push_back(kProbe);

  Json report;
  // Filled in only once `app` exists. The handler dereferences it only on probe_report, which can
  // arrive only after run() starts.
  gtk::Application* running = nullptr;
  // Every other command goes to the program's own dispatcher, so the probe exercises the real
  // commands. probe_report keeps its arguments and resolves so the page's await completes. It then
  // closes the window, which makes app.run() return.
  auto handler = [&](Invoke& call) {
    if (call.command != "probe_report") return memoquill::app::dispatch_command(call);
    report = Json::parse(call.args_json);
    call.responder->resolve("null");
    running->close();
    return true;
  };
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_dialog_plugin());
  gtk::Application app(std::move(shell_context), std::move(plugins), handler);
  running = &app;
  ASSERT_TRUE(app.start().ok());
  // Watchdog: if the probe never reports, it closes the app after 60 s. The report then stays null
  // and the assertion after run() fails with a message.
  guint timer = g_timeout_add_seconds(
      60,
      [](gpointer a) {
        static_cast<gtk::Application*>(a)->close();
        return G_SOURCE_REMOVE;
      },
      &app);
  app.run();
  ASSERT_FALSE(report.is_null()) << "the probe never reported";
  // Reached only when a report arrived, while the timer is still pending. Removing it keeps its
  // callback from running later against the destroyed app.
  g_source_remove(timer);

  EXPECT_EQ(report["guardFound"], true);
  // The index response carries no content-security-policy header.
  EXPECT_TRUE(report["csp"].is_null());
  EXPECT_EQ(report["indexType"], "text/html; charset=utf-8");
  EXPECT_EQ(report["sameQr"], true);
  // The page names the QR image by a hashed asset path. sameQr above shows that path and the root
  // path serve identical bytes.
  EXPECT_TRUE(report["qrPath"].get<std::string>().starts_with("/assets/wxapp_qrcode-")) << report["qrPath"];
  // The served size equals the file in the built page directory, so the brotli-stored body comes
  // back whole.
  EXPECT_EQ(report["qrSize"], std::filesystem::file_size(MEMOQUILL_PAGE_DIST_DIR "/wxapp_qrcode.jpg"));
  EXPECT_EQ(report["scriptDigest"], expected_digest);
  EXPECT_EQ(report["missing"], 404);
  EXPECT_EQ(report["readConfig"], Json::parse(R"({"ok":null})"));
  // Command names are matched case-sensitively.
  EXPECT_EQ(report["wrongCase"], Json::parse(R"({"err":"command Read_config not found"})"));
  // All five are refused at the policy, before any plugin sees them. This covers plugin:window,
  // whose group is not one of the passed plugins, and the "plugin:core:" form of an allowed
  // command.
  for (const char* refused : {"open", "save", "ask", "windowClose", "corePrefix"})
    EXPECT_TRUE(report[refused]["err"].get<std::string>().ends_with("not allowed by the access policy"))
        << refused << ": " << report[refused].dump();
  // The app plugin answers from the context's package information.
  EXPECT_EQ(report["version"], Json(Json::object({{"ok", MEMOQUILL_VERSION}})));
  EXPECT_EQ(report["name"], Json::parse(R"({"ok":"岚知鹊笔记本"})"));
  EXPECT_EQ(report["identifier"], Json::parse(R"({"ok":"com.zel.memoquill"})"));
  EXPECT_EQ(report["shellVersion"], Json(Json::object({{"ok", kShellVersion}})));
  // bundle_type passes the policy but has no implementation, so its error text differs from a
  // refusal.
  EXPECT_EQ(report["bundleType"],
            Json::parse(R"({"err":"command plugin:app|bundle_type is not implemented by this shell"})"));
  EXPECT_EQ(report["appHide"],
            Json::parse(R"({"err":"command plugin:app|app_hide not allowed by the access policy"})"));
  // Names are whole: one with a NUL inside names no command.
  EXPECT_EQ(report["nulCommand"], Json::parse(R"({"err":"command read_config\u0000x not found"})"));
  EXPECT_EQ(
      report["nulPlugin"],
      Json::parse(R"({"err":"command plugin:dialog|message\u0000x not allowed by the access policy"})"));
  // A null where a string is expected fails argument checking, and the message names both the key
  // and the command.
  EXPECT_EQ(report["badNotesDir"]["err"],
            "invalid args `notesDir` for command `save_notes_dir`: invalid type, expected a string");
  EXPECT_EQ(report["title"], "岚知鹊笔记本 - 桌面客户端");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace shell::testing
