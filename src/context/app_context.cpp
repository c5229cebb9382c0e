// The application's built-in configuration. Every value is a constant of the program; the large
// blocks (page files, scripts, icon pixels) are referenced in place.

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "context/generated_context.h"
#include "shell/page_scripts.h"

namespace context {
namespace {

constexpr std::string_view kProductName = "岚知鹊笔记本";
// The build supplies this text, and app_context parses it with parse_semantic_version, so a value
// that is not a semantic version makes app_context fail before it returns.
constexpr std::string_view kVersion = MEMOQUILL_VERSION;  // CMake's project version
constexpr std::string_view kIdentifier = "com.zel.memoquill";
constexpr std::string_view kDevUrl = "http://localhost:1420/";
constexpr std::string_view kFrontendDist = "../dist";
constexpr std::string_view kBundleIcons[] = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                             "icons/icon.icns", "icons/icon.ico"};
constexpr std::string_view kAuthors = "you";
constexpr std::string_view kDescription = "A memoquill shell application";
constexpr std::string_view kPackageName = "memoquill";

constexpr std::uint8_t kDefaultWindowIcon[] = {
#include "context/default_window_icon.inc"
};
// The included bytes must be exactly one 16 by 16 RGBA image, because app_context describes them
// as 16 by 16 in IconImage; to change the icon size, update the include, this check and that
// IconImage together.
static_assert(sizeof kDefaultWindowIcon == std::size_t{16} * 16 * 4);

// Starts from WindowRecord's defaults, so the window keeps the label "main" and the url
// "index.html", and overrides only the title, a fixed 480 by 750 size and centring; the label must
// stay "main" for the page to receive the grants that build_access_policy ties to the window
// pattern "main".
WindowRecord main_window() {
  WindowRecord window;
  window.title = std::string(kProductName);
  window.width = 480;
  window.height = 750;
  window.resizable = false;
  window.center = true;
  return window;
}

// Reads a URL with libcurl's parser; fails with its complaint.
memoquill::Result<Url> parse_url(std::string_view text) {
  // The handle is freed by curl_url_cleanup on every return path, including the early failures
  // below.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) return memoquill::fail("out of memory");
  // The view is copied into a std::string because libcurl needs a NUL-terminated string and a
  // string_view need not end in one.
  CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0);
  if (code != CURLUE_OK)
    return memoquill::fail("invalid URL \"" + std::string(text) + "\": " + curl_url_strerror(code));
  // Returns an empty string when libcurl cannot supply the requested part, so a URL with no host
  // or path still yields a Url, with empty fields.
  auto part = [&](CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    std::string copy;
    if (curl_url_get(url.get(), which, &value, flags) == CURLUE_OK) copy = value;
    curl_free(value);
    return copy;
  };
  Url parsed{.scheme = part(CURLUPART_SCHEME),
             .host = part(CURLUPART_HOST),
             .path = part(CURLUPART_PATH),
             .text = part(CURLUPART_URL)};
  std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // Parsing into the uint16_t field rejects numbers above 65535 with result_out_of_range, and the
  // end check below rejects any trailing characters.
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), parsed.port);
  if (error != std::errc{} || end != port.data() + port.size()) {
    return memoquill::fail("invalid URL \"" + std::string(text) + "\": no port");
  }
  return parsed;
}

// The message ends with the file and line of the app_context call, which come from the default
// source_location argument; the failure therefore points to the caller, not to this file.
memoquill::Error fatal_parse(const std::string& error, const std::source_location& caller) {
  return memoquill::fail("a parse while building the application context failed: " + error +
                         " (app_context at " + caller.file_name() + ":" + std::to_string(caller.line()) +
                         ")");
}

}  // namespace

// Each of the three fallible steps (dev URL, version, access policy) returns through fatal_parse
// at once, so a failure yields no partial context.
memoquill::Result<GeneratedContext> app_context(PageAssets assets, std::source_location caller) {
  Config config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;

  config.app.windows.push_back(main_window());

  auto dev_url = parse_url(kDevUrl);
  if (!dev_url) return fatal_parse(dev_url.error(), caller);
  config.build.dev_url = std::move(*dev_url);
  config.build.frontend_dist = kFrontendDist;

  config.bundle.icons.assign(std::begin(kBundleIcons), std::end(kBundleIcons));

  // The page files move into a shared_ptr to const, so every copy of the context shares one
  // read-only table instead of copying the file map.
  auto page_assets = std::make_shared<const PageAssets>(std::move(assets));

  auto version = parse_semantic_version(kVersion);
  if (!version) return fatal_parse(version.error(), caller);
  PackageInfo package{.name = std::string(kProductName),
                      .version = std::move(*version),
                      .authors = std::string(kAuthors),
                      .description = std::string(kDescription),
                      .package_name = std::string(kPackageName)};

  auto policy = build_access_policy();
  if (!policy) return fatal_parse(policy.error(), caller);

  // The page API script is placed before the dialog plugin's script; the order is kept in
  // global_scripts.
  return GeneratedContext{
      .config = std::move(config),
      .package_info = std::move(package),
      .app_icon = std::nullopt,
      .default_window_icon = IconImage{.rgba = kDefaultWindowIcon, .width = 16, .height = 16},
      .access_policy = std::move(*policy),
      .page_assets = std::move(page_assets),
      .global_scripts = {shell::page_api_script(), shell::dialog_plugin_script()},
  };
}

}  // namespace context
