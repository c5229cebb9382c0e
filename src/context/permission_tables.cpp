// The permission catalogues of the shell's plugins and the grants of this program, as data. Every core
// plugin offers an "allow-" and a "deny-" permission per command; the "core" catalogue's default group
// names each core plugin's default group, and the program grants those plus the dialog's message box.

#include <array>
#include <span>
#include <string_view>

#include "context/access_policy.h"
#include "shell/app_plugin.h"

namespace context {
namespace {

using Names = std::span<const std::string_view>;

// The full command list of "core:app". Each entry becomes an allow- and a deny- permission, so the
// value of shell::kShellVersionCommand also names a permission, with underscores turned into
// dashes.
constexpr std::string_view kApp[] = {"app_hide",
                                     "app_show",
                                     "bundle_type",
                                     "default_window_icon",
                                     "fetch_data_store_identifiers",
                                     "identifier",
                                     "name",
                                     "register_listener",
                                     "remove_data_store",
                                     "remove_listener",
                                     "set_app_theme",
                                     "set_dock_visibility",
                                     "supports_multiple_windows",
                                     shell::kShellVersionCommand,
                                     "version"};
// The commands granted by default. Commands missing here, such as app_hide, app_show,
// set_app_theme or remove_data_store, still exist in the catalogue but never receive a grant.
// Every entry must also appear in kApp, because core_default_keys looks each one up with at() and
// would throw otherwise.
constexpr std::string_view kAppDefault[] = {"version",
                                            "name",
                                            "identifier",
                                            "bundle_type",
                                            "supports_multiple_windows",
                                            "register_listener",
                                            "remove_listener",
                                            shell::kShellVersionCommand};

// Event, image, path, resources, menu and tray have no default list in kCorePlugins, so every
// command in these arrays is granted.
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};

constexpr std::string_view kMenu[] = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};

constexpr std::string_view kPath[] = {"basename", "dirname",   "extname", "is_absolute",
                                      "join",     "normalize", "resolve", "resolve_directory"};

constexpr std::string_view kResources[] = {"close"};

constexpr std::string_view kTray[] = {"get_by_id",
                                      "new",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};

// Of these webview commands, only those repeated in kWebviewDefault are granted; the others get
// permissions but no grant.
constexpr std::string_view kWebview[] = {"clear_all_browsing_data",
                                         "create_webview",
                                         "create_webview_window",
                                         "get_all_webviews",
                                         "internal_toggle_devtools",
                                         "print",
                                         "reparent",
                                         "set_webview_auto_resize",
                                         "set_webview_background_color",
                                         "set_webview_focus",
                                         "set_webview_position",
                                         "set_webview_size",
                                         "set_webview_zoom",
                                         "webview_close",
                                         "webview_hide",
                                         "webview_position",
                                         "webview_show",
                                         "webview_size"};
// Each entry must also be in kWebview, since its allow- permission is looked up with at().
constexpr std::string_view kWebviewDefault[] = {"get_all_webviews", "webview_position", "webview_size",
                                                "internal_toggle_devtools"};

// Window commands whose names start with set_, and actions such as close, hide and maximize, are
// catalogued but not granted, unless they are listed in kWindowDefault.
constexpr std::string_view kWindow[] = {"activity_name",
                                        "available_monitors",
                                        "center",
                                        "close",
                                        "create",
                                        "current_monitor",
                                        "cursor_position",
                                        "destroy",
                                        "get_all_windows",
                                        "hide",
                                        "inner_position",
                                        "inner_size",
                                        "internal_toggle_maximize",
                                        "is_always_on_top",
                                        "is_closable",
                                        "is_decorated",
                                        "is_enabled",
                                        "is_focused",
                                        "is_fullscreen",
                                        "is_maximizable",
                                        "is_maximized",
                                        "is_minimizable",
                                        "is_minimized",
                                        "is_resizable",
                                        "is_visible",
                                        "maximize",
                                        "minimize",
                                        "monitor_from_point",
                                        "outer_position",
                                        "outer_size",
                                        "primary_monitor",
                                        "request_user_attention",
                                        "scale_factor",
                                        "scene_identifier",
                                        "set_always_on_bottom",
                                        "set_always_on_top",
                                        "set_background_color",
                                        "set_badge_count",
                                        "set_badge_label",
                                        "set_closable",
                                        "set_content_protected",
                                        "set_cursor_grab",
                                        "set_cursor_icon",
                                        "set_cursor_position",
                                        "set_cursor_visible",
                                        "set_decorations",
                                        "set_effects",
                                        "set_enabled",
                                        "set_focus",
                                        "set_focusable",
                                        "set_fullscreen",
                                        "set_icon",
                                        "set_ignore_cursor_events",
                                        "set_max_size",
                                        "set_maximizable",
                                        "set_min_size",
                                        "set_minimizable",
                                        "set_overlay_icon",
                                        "set_position",
                                        "set_progress_bar",
                                        "set_resizable",
                                        "set_shadow",
                                        "set_simple_fullscreen",
                                        "set_size",
                                        "set_size_constraints",
                                        "set_skip_taskbar",
                                        "set_theme",
                                        "set_title",
                                        "set_title_bar_style",
                                        "set_visible_on_all_workspaces",
                                        "show",
                                        "start_dragging",
                                        "start_resize_dragging",
                                        "theme",
                                        "title",
                                        "toggle_maximize",
                                        "unmaximize",
                                        "unminimize"};
// Queries of window and monitor state plus internal_toggle_maximize: these 28 commands are the
// only window commands granted. Each must also be in kWindow, or core_default_keys throws
// std::out_of_range.
constexpr std::string_view kWindowDefault[] = {"get_all_windows",    "scale_factor",
                                               "inner_position",     "outer_position",
                                               "inner_size",         "outer_size",
                                               "is_fullscreen",      "is_minimized",
                                               "is_maximized",       "is_focused",
                                               "is_decorated",       "is_resizable",
                                               "is_maximizable",     "is_minimizable",
                                               "is_closable",        "is_visible",
                                               "is_enabled",         "title",
                                               "current_monitor",    "primary_monitor",
                                               "monitor_from_point", "available_monitors",
                                               "cursor_position",    "theme",
                                               "is_always_on_top",   "activity_name",
                                               "scene_identifier",   "internal_toggle_maximize"};

// A core plugin: its catalogue key is "core:" + plugin; an empty default list means every command.
struct CorePlugin {
  // Becomes part of the catalogue key "core:" + plugin and of each command key "plugin:" + plugin
  // + "|" + command.
  std::string_view plugin;
  Names commands;
  // Leave this empty to grant every command; a non-empty list must be a subset of commands.
  Names default_commands;
};

// In the order in which the "core" default group names them.
constexpr std::array<CorePlugin, 9> kCorePlugins{{
    {"path", kPath, {}},
    {"event", kEvent, {}},
    {"window", kWindow, kWindowDefault},
    {"webview", kWebview, kWebviewDefault},
    {"app", kApp, kAppDefault},
    {"image", kImage, {}},
    {"resources", kResources, {}},
    {"menu", kMenu, {}},
    {"tray", kTray, {}},
}};

// The dialog plugin's permissions: ask and confirm are message boxes, so they name `message`.
struct DialogPermission {
  // Forms the permission names "allow-" + suffix and "deny-" + suffix.
  std::string_view suffix;
  std::string_view command;
};
// Every suffix is distinct, so each of the ten permissions is recorded; allow-ask, allow-confirm
// and allow-message all allow the same message command.
constexpr DialogPermission kDialogPermissions[] = {
    {"ask", "message"}, {"confirm", "message"}, {"message", "message"}, {"open", "open"}, {"save", "save"}};
// These names must be suffixes from kDialogPermissions. Only the "core" default group is turned
// into grants, so this group is recorded but grants nothing; the message box is granted through
// kExtraAllowedKeys, while open and save stay ungranted.
constexpr std::string_view kDialogDefault[] = {"allow-message", "allow-save", "allow-open"};

// Beyond the core defaults the page needs the dialog's message box for its confirmation question.
constexpr std::string_view kExtraAllowedKeys[] = {"plugin:dialog|message"};

// Parsed as a glob pattern for every grant, and it matches the label "main" that main_window keeps
// from WindowRecord's defaults.
constexpr std::string_view kMainWindow = "main";

// Turns a command name into a permission suffix by replacing each underscore with a dash, so
// "set_app_theme" becomes "set-app-theme"; dashes already present and all other characters stay as
// they are.
std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  for (char& c : suffix) {
    if (c == '_') c = '-';
  }
  return suffix;
}

// emplace never overwrites an entry: if two commands produce the same suffix, the first one's
// records stay and the second one's are dropped.
void add_permission_pair(PermissionCatalogue& catalogue, std::string_view suffix, std::string_view command) {
  std::string allow = "allow-" + std::string(suffix);
  std::string deny = "deny-" + std::string(suffix);
  // An allow record lists only allowed_commands, and a deny record lists only denied_commands,
  // each holding the one command.
  catalogue.permissions.emplace(
      allow, PermissionRecord{.identifier = allow, .allowed_commands = {std::string(command)}});
  catalogue.permissions.emplace(
      deny, PermissionRecord{.identifier = deny, .denied_commands = {std::string(command)}});
}

// Builds one core plugin's catalogue. For path, its 8 commands give 16 permissions, and the
// default group lists the 8 allow- names, in the same order as the array.
PermissionCatalogue core_plugin_catalogue(const CorePlugin& plugin) {
  PermissionCatalogue catalogue;
  catalogue.default_group = PermissionGroup{.identifier = "default"};
  for (std::string_view command : plugin.commands)
    add_permission_pair(catalogue, permission_suffix(command), command);
  // An empty default list stands for the whole command list.
  Names defaults = plugin.default_commands.empty() ? plugin.commands : plugin.default_commands;
  for (std::string_view command : defaults) {
    // The member uses the suffix form (dashes), which matches the key that add_permission_pair
    // gave the allow record.
    catalogue.default_group->members.push_back("allow-" + permission_suffix(command));
  }
  return catalogue;
}

// Builds the dialog catalogue from its own table of suffix-to-command pairs, because its
// permission names do not come from the command names the way the core plugins' names do.
PermissionCatalogue dialog_catalogue() {
  PermissionCatalogue catalogue;
  catalogue.default_group = PermissionGroup{.identifier = "default"};
  for (const auto& permission : kDialogPermissions)
    add_permission_pair(catalogue, permission.suffix, permission.command);
  catalogue.default_group->members.assign(std::begin(kDialogDefault), std::end(kDialogDefault));
  return catalogue;
}

// Returns catalogues keyed "core:path", "core:event" and so on, plus "core" and "dialog". The map
// sorts its keys, but the "core" default group keeps the order of kCorePlugins.
std::map<std::string, PermissionCatalogue> catalogues() {
  std::map<std::string, PermissionCatalogue> all;
  PermissionCatalogue core;
  core.default_group = PermissionGroup{.identifier = "default"};
  for (const CorePlugin& plugin : kCorePlugins) {
    std::string key = "core:" + std::string(plugin.plugin);
    // A member such as "core:window:default" names the default group of the catalogue stored under
    // "core:window".
    core.default_group->members.push_back(key + ":default");
    all.emplace(key, core_plugin_catalogue(plugin));
  }
  // The "core" catalogue holds only its default group, with no permissions of its own, so it is
  // added once the loop has filled it.
  all.emplace("core", std::move(core));
  all.emplace("dialog", dialog_catalogue());
  return all;
}

// The command keys that the "core" default group allows: each member group's allow- permissions.
std::vector<std::string> core_default_keys(const std::map<std::string, PermissionCatalogue>& all) {
  // With the current tables this yields 92 keys: 8 path, 4 event, 28 window, 4 webview, 8 app, 5
  // image, 1 resources, 22 menu and 12 tray.
  std::vector<std::string> keys;
  // Walks the members in kCorePlugins order, so the keys come out grouped by plugin, in that
  // order.
  for (const std::string& member : all.at("core").default_group->members) {
    // Cutting at the last colon strips ":default", so "core:window:default" becomes "core:window";
    // at() throws if no catalogue has that key.
    std::string catalogue_key = member.substr(0, member.rfind(':'));
    const PermissionCatalogue& catalogue = all.at(catalogue_key);
    // Drops the "core:" prefix, turning "core:window" into "window".
    std::string plugin = catalogue_key.substr(std::string_view("core:").size());
    for (const std::string& permission : catalogue.default_group->members) {
      // The key uses the command name as listed, with underscores intact, e.g.
      // "plugin:window|scale_factor", not the dashed permission suffix.
      for (const std::string& command : catalogue.permissions.at(permission).allowed_commands) {
        keys.push_back("plugin:" + plugin + "|" + command);
      }
    }
  }
  return keys;
}

}  // namespace

// Assembles the access policy: all catalogues, plus a grant for each default core command and for
// the dialog message command.
memoquill::Result<AccessPolicy> build_access_policy() {
  AccessPolicy::Tables tables;
  tables.catalogues = catalogues();
  std::vector<std::string> keys = core_default_keys(tables.catalogues);
  // Appends "plugin:dialog|message" after the core keys, giving 93 keys in total.
  keys.insert(keys.end(), std::begin(kExtraAllowedKeys), std::end(kExtraAllowedKeys));
  for (std::string& key : keys) {
    // Parsed again for every key, so each grant owns its own pattern; a parse failure aborts the
    // whole policy with that error.
    auto main_window = GlobPattern::parse(kMainWindow);
    if (!main_window) return std::move(main_window).take_error();
    // Each grant applies only to the local origin and to windows whose label matches the pattern
    // "main".
    CommandGrant grant{.origin = LocalGrantOrigin{}, .window_patterns = {std::move(*main_window)}};
    // operator[] creates the key's grant list the first time the key is seen; a key listed twice
    // would get two grants.
    tables.allowed_commands[std::move(key)].push_back(std::move(grant));
  }
  return AccessPolicy(std::move(tables));
}

}  // namespace context
