/*
 * Tests the access policy that decides which page calls may run. A shared policy from
 * build_access_policy is run through check_page_call on a table of command, window and origin
 * cases. It is then counted catalogue by catalogue, permission by permission and grant by grant.
 * grants_for_call is tested on hand-built tables with remote origins, webview patterns and
 * denials, and GlobPattern on whole-label matching and malformed patterns.
 */
#include "context/access_policy.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "context/call_check.h"

namespace context {
namespace {

// The local origin the page is served from; remote() gives any other URL a non-local origin.
const shell::CallOrigin kLocal{.local = true, .url = "app://localhost/index.html"};
shell::CallOrigin remote(std::string url) { return {.local = false, .url = std::move(url)}; }

// Built on first use and kept for the whole test binary, so every test reads the same policy and
// grant addresses taken from it stay valid.
const AccessPolicy& policy() {
  static const AccessPolicy built = [] {
    auto result = build_access_policy();
    EXPECT_TRUE(result.ok()) << result.error();
    return std::move(result).value();
  }();
  return built;
}

struct CallCase {
  std::string command;
  std::string window;
  std::optional<std::string> remote_url;  // unset: the local origin
  // Whether check_page_call should accept the call.
  bool runs;
};

// gtest uses this to print a case in failure messages; the name generator below reuses it to name
// each instantiated case.
void PrintTo(const CallCase& c, std::ostream* os) {
  *os << c.command << " from window " << c.window << (c.remote_url ? " at " + *c.remote_url : " locally");
}

class PageCallCheck : public testing::TestWithParam<CallCase> {};

TEST_P(PageCallCheck, RunsOrIsRefusedWithTheCommandNamed) {
  const CallCase& c = GetParam();
  shell::CallOrigin origin = c.remote_url ? remote(*c.remote_url) : kLocal;
  // The case's window name is given as both the window and the webview label.
  auto checked = check_page_call(policy(), {c.command, c.window, c.window, origin});
  ASSERT_EQ(checked.ok(), c.runs) << (checked.ok() ? "ran" : checked.error());
  if (!c.runs) {
    // A refusal names the command in one fixed sentence whatever the reason: another window, a
    // remote origin or an unknown key.
    EXPECT_EQ(checked.error(), "command " + c.command + " not allowed by the access policy");
  }
}

// A non-local URL; as the grant check below shows, every grant in this policy is for the local
// origin only.
const std::string kEvil = "https://evil.example/index.html";

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PageCallCheck,
    testing::Values(
        // The page's confirmation question and the defaults of the core plugins.
        CallCase{"plugin:dialog|message", "main", {}, true}, CallCase{"plugin:app|version", "main", {}, true},
        CallCase{"plugin:app|memoquill_shell_version", "main", {}, true},
        CallCase{"plugin:path|join", "main", {}, true},
        CallCase{"plugin:window|internal_toggle_maximize", "main", {}, true},
        CallCase{"plugin:webview|internal_toggle_devtools", "main", {}, true},
        CallCase{"plugin:resources|close", "main", {}, true},
        // The dialog's file pickers stay closed although its default group names them; ask and confirm
        // are permissions, not commands.
        CallCase{"plugin:dialog|open", "main", {}, false}, CallCase{"plugin:dialog|save", "main", {}, false},
        CallCase{"plugin:dialog|ask", "main", {}, false},
        CallCase{"plugin:dialog|confirm", "main", {}, false},
        // Offered by a catalogue but named by no default group.
        CallCase{"plugin:window|close", "main", {}, false},
        CallCase{"plugin:window|set_title", "main", {}, false},
        CallCase{"plugin:webview|create_webview_window", "main", {}, false},
        CallCase{"plugin:app|app_hide", "main", {}, false},
        // Another window, or a remote page.
        CallCase{"plugin:app|version", "settings", {}, false},
        CallCase{"plugin:app|version", "main2", {}, false}, CallCase{"plugin:app|version", "Main", {}, false},
        CallCase{"plugin:app|version", "main", kEvil, false},
        CallCase{"plugin:dialog|message", "main", kEvil, false},
        // Keys are compared whole and byte for byte.
        CallCase{"plugin:core:app|version", "main", {}, false},
        CallCase{"plugin:App|version", "main", {}, false}, CallCase{"plugin:app|Version", "main", {}, false},
        CallCase{"plugin:app|version ", "main", {}, false}, CallCase{"plugin:app|", "main", {}, false},
        // The application's own commands run from the local origin, whatever window; from elsewhere
        // they are checked and no key names them.
        CallCase{"read_config", "main", {}, true}, CallCase{"select_notes_dir", "other", {}, true},
        CallCase{"read_config", "main", kEvil, false},
        CallCase{"sync_notes", "main", "app://localhost.evil/", false}),
    // Named by what is called from where: every other character than a letter or digit becomes "_".
    [](const testing::TestParamInfo<CallCase>& info) {
      // The printed case becomes the test name: "plugin:app|version from window main locally"
      // gives "plugin_app_version_from_window_main_locally".
      std::ostringstream text;
      PrintTo(info.param, &text);
      std::string name = text.str();
      // Every byte that is not a letter or digit becomes "_", UTF-8 bytes included; a trailing
      // space adds one more "_", which keeps that case's name distinct.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// An accepted application command gets an empty grant list because it needs none.
TEST(PageCallCheck, ExemptApplicationCommandsRunWithoutGrants) {
  auto checked = check_page_call(policy(), {"bind_device", "main", "main", kLocal});
  ASSERT_TRUE(checked.ok());
  EXPECT_TRUE(checked->empty());
}

TEST(PageCallCheck, AllowedPluginCallRunsWithItsOneGrant) {
  auto checked = check_page_call(policy(), {"plugin:dialog|message", "main", "main", kLocal});
  ASSERT_TRUE(checked.ok());
  ASSERT_EQ(checked->size(), 1u);
  // The grant returned is the policy's own stored object, compared by address.
  EXPECT_EQ(checked->front(), &policy().allowed_commands().at("plugin:dialog|message").front());
}

// Every catalogue has a default group named "default" with no description, no named groups and no
// global scope schema. Each of its permissions is an allow- or deny- entry with exactly one
// command on its own side.
TEST(AccessPolicy, HoldsTheCataloguesAndOneLocalGrantForMainPerKey) {
  const AccessPolicy& p = policy();
  std::map<std::string, std::size_t> permissions_per_catalogue;
  std::size_t allows = 0, denies = 0;
  for (const auto& [key, catalogue] : p.catalogues()) {
    permissions_per_catalogue[key] = catalogue.permissions.size();
    ASSERT_TRUE(catalogue.default_group.has_value()) << key;
    EXPECT_EQ(catalogue.default_group->identifier, "default");
    EXPECT_EQ(catalogue.default_group->description, "");
    EXPECT_TRUE(catalogue.named_groups.empty());
    EXPECT_FALSE(catalogue.global_scope_schema.has_value());
    for (const auto& [id, permission] : catalogue.permissions) {
      EXPECT_EQ(permission.identifier, id);
      EXPECT_FALSE(permission.description || permission.allowed_scope || permission.denied_scope ||
                   permission.platforms || permission.version)
          << id;
      bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      (allow ? allows : denies)++;
      // An allow- entry lists one allowed command and no denied one; a deny- entry is the reverse.
      EXPECT_EQ(permission.allowed_commands.size(), allow ? 1u : 0u) << id;
      EXPECT_EQ(permission.denied_commands.size(), allow ? 0u : 1u) << id;
    }
  }
  // The counts sum to 336, matching the 168 allows plus 168 denies below; core has no permissions
  // of its own and only groups the others.
  EXPECT_EQ(permissions_per_catalogue, (std::map<std::string, std::size_t>{{"core", 0},
                                                                           {"core:app", 30},
                                                                           {"core:event", 8},
                                                                           {"core:image", 10},
                                                                           {"core:menu", 44},
                                                                           {"core:path", 16},
                                                                           {"core:resources", 2},
                                                                           {"core:tray", 24},
                                                                           {"core:webview", 36},
                                                                           {"core:window", 156},
                                                                           {"dialog", 10}}));
  EXPECT_EQ(allows, 168u);
  EXPECT_EQ(denies, 168u);

  // Each of the 93 keys holds exactly one grant, for the local origin and window pattern "main".
  // Nothing is denied or scoped, so no scope is cached.
  EXPECT_EQ(p.allowed_commands().size(), 93u);
  CommandGrant expected{.origin = LocalGrantOrigin{}, .window_patterns = {*GlobPattern::parse("main")}};
  for (const auto& [key, grants] : p.allowed_commands()) {
    EXPECT_EQ(grants, std::vector<CommandGrant>{expected}) << key;
  }
  EXPECT_TRUE(p.denied_commands().empty());
  EXPECT_TRUE(p.command_scopes().empty());
  EXPECT_TRUE(p.global_scopes().empty());
  EXPECT_EQ(p.command_scope_cache_count(), 0u);
  EXPECT_TRUE(p.global_scope_cache_empty());
  EXPECT_FALSE(p.check_app_commands());
}

// Every key has the form "plugin:<name>|<command>" and the per-name counts sum to 93. dialog
// contributes only message, although its default group also lists allow-save and allow-open.
TEST(AccessPolicy, AllowedKeysPerPluginAreTheDefaultGroupsPlusTheMessageBox) {
  std::map<std::string, std::size_t> keys_per_plugin;
  for (const auto& [key, grants] : policy().allowed_commands()) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    std::size_t bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // "plugin:" is 7 bytes, so "plugin:app|version" has its bar at 10 and yields substr(7, 3) =
    // "app".
    keys_per_plugin[key.substr(7, bar - 7)]++;
  }
  EXPECT_EQ(keys_per_plugin, (std::map<std::string, std::size_t>{{"app", 8},
                                                                 {"dialog", 1},
                                                                 {"event", 4},
                                                                 {"image", 5},
                                                                 {"menu", 22},
                                                                 {"path", 8},
                                                                 {"resources", 1},
                                                                 {"tray", 12},
                                                                 {"webview", 4},
                                                                 {"window", 28}}));
  // Keys named outright from eight of the plugins, two each for app and window.
  for (const char* key :
       {"plugin:app|bundle_type", "plugin:app|remove_listener", "plugin:event|emit_to",
        "plugin:image|from_bytes", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:path|resolve_directory",
        "plugin:tray|set_temp_dir_path", "plugin:webview|webview_size", "plugin:window|scene_identifier",
        "plugin:window|monitor_from_point"}) {
    EXPECT_TRUE(policy().allowed_commands().contains(key)) << key;
  }
}

TEST(AccessPolicy, CoreDefaultGroupNamesEachCorePluginsDefault) {
  const auto& core = policy().catalogues().at("core");
  // The members are compared as vectors, so their order counts too.
  EXPECT_EQ(core.default_group->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  const auto& dialog = policy().catalogues().at("dialog");
  EXPECT_EQ(dialog.default_group->members,
            (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
  // allow-ask, allow-confirm and both deny- counterparts all name the message command, which is
  // why ask and confirm are refused as commands in the case table.
  for (const char* id : {"allow-ask", "allow-confirm", "deny-ask", "deny-confirm"}) {
    const auto& permission = dialog.permissions.at(id);
    // The first letter picks the list: 'a' for allow- entries, otherwise the denied list.
    auto commands = id[0] == 'a' ? permission.allowed_commands : permission.denied_commands;
    EXPECT_EQ(commands, std::vector<std::string>{"message"}) << id;
  }
  const auto& window = policy().catalogues().at("core:window").permissions;
  EXPECT_EQ(window.at("allow-get-all-windows").allowed_commands, std::vector<std::string>{"get_all_windows"});
  EXPECT_EQ(window.at("deny-get-all-windows").denied_commands, std::vector<std::string>{"get_all_windows"});
  EXPECT_TRUE(policy().catalogues().at("core:app").permissions.contains("allow-memoquill-shell-version"));
}

// The look-up itself, on tables that use what this program's tables leave out.
TEST(GrantsForCall, DeniedKeysRemotePatternsAndWebviewLabels) {
  auto pattern = [](const char* text) { return *GlobPattern::parse(text); };
  AccessPolicy::Tables tables;
  // x has a remote grant for window main and a local grant reached only through webview labels
  // matching panel-*.
  tables.allowed_commands["plugin:a|x"] = {
      CommandGrant{.origin = RemoteGrantOrigin{pattern("https://*.example.org/*")},
                   .window_patterns = {pattern("main")}},
      CommandGrant{.origin = LocalGrantOrigin{}, .webview_patterns = {pattern("panel-*")}}};
  tables.allowed_commands["plugin:a|y"] = {
      CommandGrant{.origin = LocalGrantOrigin{}, .window_patterns = {pattern("*")}}};
  // y is both allowed and denied by the same local grant, to show which side wins.
  tables.denied_commands["plugin:a|y"] = {
      CommandGrant{.origin = LocalGrantOrigin{}, .window_patterns = {pattern("*")}}};
  AccessPolicy custom(std::move(tables));
  // Stored grants are taken by address so that results can be compared as pointers.
  const auto& x = custom.allowed_commands().at("plugin:a|x");

  auto docs = remote("https://docs.example.org/page");
  // After the key come the window label, the webview label and the origin; docs.example.org
  // matches the remote pattern and window main matches, which gives x[0].
  EXPECT_EQ(grants_for_call(custom, "plugin:a|x", "main", "main", docs), std::vector{&x[0]});
  EXPECT_TRUE(grants_for_call(custom, "plugin:a|x", "main", "main", remote("https://example.com/")).empty());
  // Neither grant suits a local call from window and webview main: x[0] is for a remote origin
  // only and x[1] needs a panel-* webview.
  EXPECT_TRUE(grants_for_call(custom, "plugin:a|x", "main", "main", kLocal).empty());
  EXPECT_EQ(grants_for_call(custom, "plugin:a|x", "other", "panel-2", kLocal), std::vector{&x[1]});
  // panel-* needs the hyphen, so a bare "panel" label gets nothing.
  EXPECT_TRUE(grants_for_call(custom, "plugin:a|x", "other", "panel", kLocal).empty());
  // A denial matching the same call empties the result, even though an allow also matches.
  EXPECT_TRUE(grants_for_call(custom, "plugin:a|y", "main", "main", kLocal).empty());
}

TEST(GlobPattern, MatchesWholeLabelsAndRefusesMalformedPatterns) {
  auto main = GlobPattern::parse("main");
  ASSERT_TRUE(main.ok());
  EXPECT_TRUE(main->matches("main"));
  // Matching covers the whole label and is case-sensitive; the empty label fails too.
  for (const char* label : {"main2", "xmain", "Main", "", "mai"}) EXPECT_FALSE(main->matches(label)) << label;
  EXPECT_TRUE(GlobPattern::parse("win-[0-9]")->matches("win-7"));
  // A ] placed right after [ is a literal member of the class.
  EXPECT_TRUE(GlobPattern::parse("[]]")->matches("]"));
  // An unclosed class, a bare negated opener and a trailing backslash are each refused at parse
  // time.
  for (const char* bad : {"win-[0-9", "[!", "main\\"}) EXPECT_FALSE(GlobPattern::parse(bad).ok()) << bad;
}

}  // namespace
}  // namespace context
