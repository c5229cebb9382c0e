#pragma once
// Everything about the application that is fixed when the program is built: identity, the one window,
// build and packaging settings, package information, the default window icon, the page-side global
// scripts, the page files and the access policy. Built once at start by app_context(); read-only after.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/access_policy.h"
#include "context/page_assets.h"

namespace context {

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { default_style, fluent_overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };

struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

// The shell's record of one window's settings; the defaults are the shell's own.
struct WindowRecord {
  // Read by the program: the shell creates the window with these (to_shell_context).
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a path inside the page files
  bool center = false;
  double width = 800;
  double height = 600;
  bool resizable = true;
  std::string title = "memoquill shell";
  bool fullscreen = false;
  bool focus = true;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;

  // Recorded only: settings of the record that this program never reads.
  std::optional<std::string> user_agent{};
  bool drag_drop_enabled = true;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<bool> prevent_overflow{};
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focusable = true;
  bool transparent = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  std::optional<std::string> window_classname{};
  std::optional<Theme> theme{};
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<Position> traffic_light_position{};
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier{};
  std::optional<std::string> additional_browser_args{};
  bool shadow = true;
  std::optional<std::string> window_effects{};
  bool incognito = false;
  std::optional<std::string> parent{};
  std::optional<std::string> proxy_url{};
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools{};                   // unset: the shell decides
  std::optional<std::uint32_t> background_color{};  // 0xRRGGBBAA
  std::optional<BackgroundThrottling> background_throttling{};
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory{};
  std::optional<std::string> data_store_identifier{};
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
  bool general_autofill_enabled = true;
  std::optional<std::string> activity_name{};
  std::optional<std::string> created_by_activity_name{};
  std::optional<std::string> requested_by_scene_identifier{};

  bool operator==(const WindowRecord&) const = default;
};

// What the page may do and what the shell adds to the page files it serves. Recorded only: the
// program serves no policy or extra headers, and the access policy decides what the page may call.
struct SecurityConfig {
  std::optional<std::string> csp{};              // none: HTML page files get no policy added
  std::optional<std::string> dev_csp{};          // none in development either
  std::map<std::string, std::string> headers{};  // extra response headers: none
  bool freeze_prototype = false;
  enum class Pattern { plain, isolation } pattern = Pattern::plain;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope{};
  std::vector<std::string> capabilities{};  // none: the access policy alone decides
};

struct AppSection {
  // Read by the program.
  std::vector<WindowRecord> windows{};
  bool with_global_object = true;  // inject the page-side global scripts

  // Recorded only.
  SecurityConfig security;
  std::optional<std::string> tray_icon{};
};

// An address split as a URL parser read it.
struct Url {
  std::string scheme{};
  std::string host{};
  std::uint16_t port = 0;
  std::string path{};
  std::string text{};  // normalised form
};

// Recorded only: how the page is developed and built; the program embeds the built page.
struct BuildSection {
  Url dev_url;                  // the development server; a built program never loads it
  std::string frontend_dist{};  // the page's build output, relative to the configuration folder
};

// Recorded only: the packaging settings.
struct BundleSection {
  bool active = true;
  std::vector<std::string> icons{};  // relative to the configuration folder (src/context)
  std::optional<std::string> publisher{};
  std::optional<std::string> copyright{};
  std::optional<std::string> license{};
  std::optional<std::string> category{};
  std::optional<std::string> short_description{};
  std::optional<std::string> long_description{};
  std::vector<std::string> resources{};
  std::vector<std::string> external_bin{};
  std::vector<std::string> file_associations{};
};

struct Config {
  // Read by the program.
  std::string product_name{};
  std::string identifier{};  // names the per-user application folders
  AppSection app;

  // Recorded only: the version the page is told is the package information's (PackageInfo).
  std::string version{};
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, std::string> plugins{};  // plugin name -> settings as JSON text
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre{};    // pre-release part without "-", empty when none
  std::string build{};  // build part without "+", empty when none
  bool operator==(const SemanticVersion&) const = default;
};

// "1.9.0", "2.0.0-rc.1+build.5"; fails with the reason otherwise.
memoquill::Result<SemanticVersion> parse_semantic_version(std::string_view text);
// The version as text: "1.9.0", "2.0.0-rc.1+build.5".
std::string to_string(const SemanticVersion& version);

struct PackageInfo {
  // Read by the program: the app plugin's answers to the page.
  std::string name{};
  SemanticVersion version;

  // Recorded only.
  std::string authors{};
  std::string description{};
  std::string package_name{};
};

// Pixels referenced in place from constant data: width * height * 4 bytes, RGBA, rows from the top.
struct IconImage {
  std::span<const std::uint8_t> rgba{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct GeneratedContext {
  Config config;
  PackageInfo package_info;
  std::optional<IconImage> app_icon{};  // recorded only: none
  IconImage default_window_icon;        // for a window that names no icon of its own
  AccessPolicy access_policy;
  std::shared_ptr<const PageAssets> page_assets{};
  std::vector<std::string_view> global_scripts{};  // page API script, then the dialog plugin's script
};

// Builds the context from the page files. Every input is a constant, so a failure is a programming
// fault; its text names the failed parse and `caller`, the place of the call.
memoquill::Result<GeneratedContext> app_context(
    PageAssets assets, std::source_location caller = std::source_location::current());

}  // namespace context
