/*
 * Checks the context that app_context builds around a page of one file. It covers the product's
 * configuration, its single window, the security and build settings, the packaging icons on disk
 * and the package information. It also checks the default window icon and that the page files and
 * access policy are carried through. One shared context serves all tests, and a second build is
 * made only to compare icon storage. parse_semantic_version is tested separately on a table of
 * accepted and refused texts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "context/generated_context.h"
#include "page_embedder.h"
#include "shell/page_scripts.h"

namespace context {
namespace {

namespace fs = std::filesystem;

PageAssets one_page() {
  // Static so that the bytes the span points at stay alive after the function returns; the 2
  // matches the length of "hi".
  static const std::string body = embed_page::compress("hi").value();
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  // The hash list is passed through unchanged and read back at the end of the context tests.
  return PageAssets({{"/index.html", PageFile{bytes, 2}}}, {"'sha256-x'"});
}

const GeneratedContext& context() {
  // Built once on first use and shared by every test.
  static const GeneratedContext built = [] {
    auto result = app_context(one_page());
    EXPECT_TRUE(result.ok()) << result.error();
    return std::move(result).value();
  }();
  return built;
}

TEST(AppContext, CarriesTheProductsIdentity) {
  const Config& config = context().config;
  EXPECT_EQ(config.product_name, "岚知鹊笔记本");
  // The size counts UTF-8 bytes: six three-byte characters give 18.
  EXPECT_EQ(config.product_name.size(), 18u);
  EXPECT_EQ(config.version, MEMOQUILL_VERSION);
  EXPECT_EQ(config.identifier, "com.zel.memoquill");
  EXPECT_TRUE(config.plugins.empty());
}

TEST(AppContext, OneMainWindowDiffersFromTheDefaultsInFiveValues) {
  ASSERT_EQ(context().config.app.windows.size(), 1u);
  const WindowRecord& window = context().config.app.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_TRUE(window.create);
  EXPECT_FALSE(window.devtools.has_value());

  // Each of the five fields must differ from its default, and the whole-record comparison then
  // proves that every other field keeps its default.
  const WindowRecord defaults;
  EXPECT_NE(window.title, defaults.title);
  EXPECT_NE(window.width, defaults.width);
  EXPECT_NE(window.height, defaults.height);
  EXPECT_NE(window.resizable, defaults.resizable);
  EXPECT_NE(window.center, defaults.center);
  WindowRecord expected = defaults;
  expected.title = "岚知鹊笔记本";
  expected.width = 480;
  expected.height = 750;
  expected.resizable = false;
  expected.center = true;
  EXPECT_EQ(window, expected);
}

TEST(AppContext, PageGetsNoPolicyNoHeadersAndTheGlobalObject) {
  const AppSection& app = context().config.app;
  EXPECT_FALSE(app.security.csp.has_value());
  EXPECT_FALSE(app.security.dev_csp.has_value());
  EXPECT_TRUE(app.security.headers.empty());
  EXPECT_FALSE(app.security.freeze_prototype);
  EXPECT_EQ(app.security.pattern, SecurityConfig::Pattern::plain);
  EXPECT_FALSE(app.security.asset_protocol_enabled);
  EXPECT_TRUE(app.security.asset_protocol_scope.empty());
  EXPECT_TRUE(app.security.capabilities.empty());
  EXPECT_TRUE(app.with_global_object);
  EXPECT_FALSE(app.tray_icon.has_value());

  // Equal data() pointers show that the context refers to the shell's own script text rather than
  // a copy; the second check compares contents.
  ASSERT_EQ(context().global_scripts.size(), 2u);
  EXPECT_EQ(context().global_scripts[0].data(), shell::page_api_script().data());
  EXPECT_EQ(context().global_scripts[0], shell::page_api_script());
  EXPECT_EQ(context().global_scripts[1].data(), shell::dialog_plugin_script().data());
  EXPECT_EQ(context().global_scripts[1], shell::dialog_plugin_script());
}

TEST(AppContext, BuildSectionNamesTheDevServerAndTheOutputFolder) {
  const BuildSection& build = context().config.build;
  EXPECT_EQ(build.dev_url.scheme, "http");
  EXPECT_EQ(build.dev_url.host, "localhost");
  EXPECT_EQ(build.dev_url.port, 1420);
  EXPECT_EQ(build.dev_url.path, "/");
  EXPECT_EQ(build.dev_url.text, "http://localhost:1420/");
  EXPECT_EQ(build.frontend_dist, "../dist");
}

// Width and height of a PNG from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  // Reads four bytes at an offset as a big-endian number: 00 00 00 20 gives 32.
  auto be32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
  };
  // Offsets 16 and 20 hold width and height in the header chunk, which follows the 8-byte
  // signature and the chunk's length and type fields.
  return {be32(16), be32(20)};
}

TEST(AppContext, PackagingIconsExistBesideTheConfiguration) {
  const BundleSection& bundle = context().config.bundle;
  EXPECT_TRUE(bundle.active);
  ASSERT_EQ(bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(bundle.publisher || bundle.copyright || bundle.license || bundle.short_description ||
               bundle.long_description);
  EXPECT_TRUE(bundle.resources.empty() && bundle.external_bin.empty() && bundle.file_associations.empty());

  // The folder comes from a macro set by the build.
  const fs::path folder = MEMOQUILL_CONFIGURATION_DIR;
  auto read = [&](const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The @2x icon is twice 128 pixels per side.
  const std::pair<const char*, std::uint32_t> pngs[] = {
      {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}};
  for (auto [name, side] : pngs) {
    std::string png = read(name);
    // More than 24 bytes keeps both reads in png_size in range.
    ASSERT_GT(png.size(), 24u) << name;
    // Bytes 1 to 3 of a PNG signature spell PNG; byte 0 is not ASCII.
    EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    EXPECT_EQ(png_size(png), std::make_pair(side, side)) << name;
  }
  EXPECT_EQ(read("icons/icon.icns").substr(0, 4), "icns");
  EXPECT_EQ(read("icons/icon.ico").substr(0, 4), std::string("\0\0\1\0", 4));
}

TEST(AppContext, PackageInformationReportsTheProjectVersion) {
  const PackageInfo& package = context().package_info;
  EXPECT_EQ(package.name, "岚知鹊笔记本");
  // The parsed version, printed back, must match the project version text.
  EXPECT_EQ(to_string(package.version), MEMOQUILL_VERSION);
  EXPECT_EQ(package.authors, "you");
  EXPECT_FALSE(package.description.empty());
  EXPECT_EQ(package.package_name, "memoquill");
}

TEST(AppContext, DefaultWindowIconIs16By16RgbaInConstantData) {
  const IconImage& icon = context().default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // 16 × 16 pixels at four bytes each give 1024; alpha is every fourth byte, starting at index 3.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  std::size_t opaque = 0;
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) opaque += icon.rgba[i] == 255;
  EXPECT_GT(opaque, 100u);  // a picture, not an empty square
  EXPECT_LT(opaque, 256u);  // with transparent rounded corners
  auto again = app_context(one_page());
  ASSERT_TRUE(again.ok());
  // A second build hands out the same pixel storage, so the icon is shared constant data rather
  // than being rebuilt.
  EXPECT_EQ(again->default_window_icon.rgba.data(), icon.rgba.data());
  EXPECT_FALSE(context().app_icon.has_value());
}

TEST(AppContext, HoldsThePageFilesAndTheAccessPolicy) {
  ASSERT_TRUE(context().page_assets);
  // serve yields an optional Result, and the file comes back as the uncompressed "hi".
  EXPECT_EQ(context().page_assets->serve("/index.html")->value().bytes, "hi");
  EXPECT_EQ(context().page_assets->script_hashes(), std::vector<std::string>{"'sha256-x'"});
  EXPECT_EQ(context().access_policy.allowed_commands().size(), 93u);
  EXPECT_EQ(context().access_policy.catalogues().size(), 11u);
}

struct VersionCase {
  const char* text;
  std::optional<SemanticVersion> parsed;
};

TEST(SemanticVersion, ParsesStrictSemanticVersions) {
  // Leading zeros are refused in the core numbers and in a numeric pre-release part but allowed in
  // build metadata. The largest 64-bit value parses while one more is refused. Empty parts,
  // underscores, a v prefix and a trailing space all fail.
  const VersionCase cases[] = {
      {"1.9.0", SemanticVersion{1, 9, 0, "", ""}},
      {"0.0.0", SemanticVersion{0, 0, 0, "", ""}},
      {"10.20.30", SemanticVersion{10, 20, 30, "", ""}},
      {"2.0.0-rc.1+build.5", SemanticVersion{2, 0, 0, "rc.1", "build.5"}},
      {"1.0.0-alpha-1", SemanticVersion{1, 0, 0, "alpha-1", ""}},
      {"1.0.0+0017", SemanticVersion{1, 0, 0, "", "0017"}},
      {"18446744073709551615.0.0", SemanticVersion{18446744073709551615u, 0, 0, "", ""}},
      {"", {}},
      {"1.9", {}},
      {"1.9.0.1", {}},
      {"01.9.0", {}},
      {"1..0", {}},
      {"v1.9.0", {}},
      {"1.9.0-", {}},
      {"1.9.0+", {}},
      {"1.9.0-01", {}},
      {"1.9.0-a..b", {}},
      {"1.9.0-a_b", {}},
      {"1.9.0 ", {}},
      {"18446744073709551616.0.0", {}},
  };
  for (const VersionCase& c : cases) {
    auto version = parse_semantic_version(c.text);
    ASSERT_EQ(version.ok(), c.parsed.has_value()) << c.text;
    if (version.ok()) {
      EXPECT_EQ(*version, *c.parsed) << c.text;
    } else {
      // The error must name the refused text; for the empty case, finding an empty string always
      // succeeds.
      EXPECT_NE(version.error().find(c.text), std::string::npos) << version.error();
    }
  }
}

}  // namespace
}  // namespace context
