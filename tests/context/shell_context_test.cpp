/*
 * Tests the conversion of the application context into the shell's context. built() compresses a
 * one-file page, builds the app context from it and converts it, which gives each test a fresh
 * ShellContext. The tests check the fixed identity and window settings, the icon's size, and the
 * order of the init scripts. They also check that page bodies stay compressed and decompress to
 * the original, and that the access policy admits a call only for the expected command, window and
 * origin.
 */
#include "context/shell_context.h"

#include <gtest/gtest.h>

#include "page_embedder.h"
#include "shell/origin.h"
#include "shell/page_scripts.h"

namespace context {
namespace {

shell::ShellContext built() {
  // Static, so the compressed bytes outlive every span made over them in later calls.
  static const std::string body = embed_page::compress("<p>hi</p>").value();
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  // 9 is the length of "<p>hi</p>", the uncompressed size the page file records.
  auto context = app_context(PageAssets({{"/index.html", PageFile{bytes, 9}}}, {}));
  EXPECT_TRUE(context.ok()) << context.error();
  return to_shell_context(std::move(context).value());
}

TEST(ShellContext, CarriesTheWindowIconScriptsAndIdentity) {
  shell::ShellContext shell = built();
  EXPECT_EQ(shell.product_name, "岚知鹊笔记本");
  EXPECT_EQ(shell.package_version, "1.9.0");  // what the version query answers
  EXPECT_EQ(shell.identifier, "com.zel.memoquill");
  ASSERT_EQ(shell.windows.size(), 1u);
  const shell::WindowConfig& window = shell.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "岚知鹊笔记本");
  EXPECT_EQ(window.width, 480);
  EXPECT_EQ(window.height, 750);
  EXPECT_FALSE(window.resizable);
  EXPECT_TRUE(window.center);
  EXPECT_TRUE(window.decorations && window.visible && window.focus);
  EXPECT_FALSE(window.maximized || window.fullscreen || window.always_on_top || window.skip_taskbar);
  ASSERT_TRUE(shell.default_window_icon.has_value());
  EXPECT_EQ(shell.default_window_icon->width, 16);
  EXPECT_EQ(shell.default_window_icon->height, 16);
  // 16 × 16 pixels at 4 bytes each gives 1024 bytes.
  EXPECT_EQ(shell.default_window_icon->rgba.size(), 1024u);
  // The page API script comes first, then the dialog plugin script; order matters because the
  // vectors are compared element by element.
  EXPECT_EQ(shell.init_scripts,
            (std::vector<std::string_view>{shell::page_api_script(), shell::dialog_plugin_script()}));
}

TEST(ShellContext, ProvidesThePageFilesCompressed) {
  shell::ShellContext shell = built();
  auto body = shell.pages->compressed("/index.html");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(shell::brotli_decompress(*body), "<p>hi</p>");
  // A path the page set does not hold yields no value rather than an empty body.
  EXPECT_FALSE(shell.pages->compressed("/other.html").has_value());
}

TEST(ShellContext, GateChecksCallsAgainstTheAccessPolicy) {
  shell::ShellContext shell = built();
  const shell::CallOrigin local = shell::origin_of("app://localhost/index.html");
  const shell::CallOrigin remote = shell::origin_of("https://evil.example/");
  ASSERT_TRUE(local.local);
  ASSERT_FALSE(remote.local);
  struct Case {
    const char* command;
    const char* window;
    const shell::CallOrigin& origin;
    bool permitted;
  };
  // Only the dialog message command and read_config are admitted, and only from the main window
  // with a local origin; changing any one of command, window or origin denies the call.
  const Case cases[] = {
      {"plugin:dialog|message", "main", local, true},
      {"plugin:dialog|open", "main", local, false},
      {"plugin:dialog|message", "other", local, false},
      {"plugin:dialog|message", "main", remote, false},
      {"read_config", "main", local, true},
      {"read_config", "main", remote, false},
  };
  for (const Case& c : cases) {
    // The window label fills two fields of the request, so both carry the same value here.
    EXPECT_EQ(shell.access->permits({c.command, c.window, c.window, c.origin}), c.permitted)
        << c.command << " from " << c.window << (c.origin.local ? " locally" : " remotely");
  }
}

}  // namespace
}  // namespace context
