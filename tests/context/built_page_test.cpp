// The page as the program embeds it: the build output of the Vue page.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>
#include <set>

#include "context/page_assets.h"

namespace context {
namespace {

// Built once and shared, so paths and bodies found in one test stay valid across calls.
const PageAssets& assets() {
  static const PageAssets embedded = embedded_page_assets();
  return embedded;
}

std::string served(std::string_view path) {
  auto file = assets().serve(path);
  // An unknown path and a failed serve both give an empty string, so callers treat empty as not
  // served.
  if (!file || !file->ok()) return {};
  return std::move(*file).value().bytes;
}

// The one request path that matches `pattern`.
std::string only_path(const std::string& pattern) {
  std::vector<std::string> found;
  for (const auto& [path, file] : assets().files()) {
    // regex_match needs the whole path to match, so a pattern cannot match just part of a longer
    // path.
    if (std::regex_match(path, std::regex(pattern))) found.push_back(path);
  }
  // Anything but exactly one match fails the test, and the empty string is then returned.
  EXPECT_EQ(found.size(), 1u) << pattern;
  return found.empty() ? std::string() : found.front();
}

TEST(BuiltPage, HoldsTheSevenPageFiles) {
  EXPECT_EQ(assets().files().size(), 7u);
  const char* patterns[] = {"/index\\.html",
                            "/assets/index-[^/]+\\.js",
                            "/assets/index-[^/]+\\.css",
                            "/assets/logo-[^/]+\\.png",
                            "/assets/favicon-[^/]+\\.ico",
                            "/wxapp_qrcode\\.jpg",
                            "/assets/wxapp_qrcode-[^/]+\\.jpg"};
  for (const char* pattern : patterns) {
    std::string path = only_path(pattern);
    EXPECT_FALSE(served(path).empty()) << path;
  }
}

TEST(BuiltPage, EveryPathThatThePageNamesIsServed) {
  // Attribute values of the document and string literals (any quote) of the script.
  std::regex reference(R"re((?:src|href)="(/[^"]+)"|["'`](/assets/[^"'`?#]+)["'`])re");
  std::set<std::string> named;
  for (const std::string& text : {served("/index.html"), served(only_path("/assets/index-[^/]+\\.js"))}) {
    for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
      named.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
  }
  EXPECT_GE(named.size(), 5u);  // script, style sheet, icon, logo, QR image
  // find must know each named path, or the page would request a file that is not embedded.
  for (const std::string& path : named) EXPECT_NE(assets().find(path), nullptr) << path;
}

TEST(BuiltPage, BothQrPathsShareOneStoredBody) {
  const PageFile* public_copy = assets().find("/wxapp_qrcode.jpg");
  const PageFile* asset_copy = assets().find(only_path("/assets/wxapp_qrcode-[^/]+\\.jpg"));
  ASSERT_TRUE(public_copy && asset_copy);
  // Equal body addresses show that the two request paths store one compressed body.
  EXPECT_EQ(public_copy->brotli_body.data(), asset_copy->brotli_body.data());
}

TEST(BuiltPage, ScriptDigestMatchesTheScriptAsServed) {
  std::string script = served(only_path("/assets/index-[^/]+\\.js"));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ASSERT_EQ(EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr), 1);
  unsigned char base64[2 * EVP_MAX_MD_SIZE];
  // EVP_EncodeBlock writes padded base64 of the 32-byte digest, 44 characters long.
  int size = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  std::string expected = "'sha256-" + std::string(reinterpret_cast<char*>(base64), size) + "'";
  EXPECT_EQ(assets().script_hashes(), std::vector<std::string>{expected});
  // The 8 bytes of "'sha256-", 44 of base64 and the closing quote make 53.
  EXPECT_EQ(expected.size(), 53u);
}

TEST(BuiltPage, ShowsTheProjectVersion) {
  // The version macro is a string literal, pasted into the pattern at compile time.
  std::string script = served(only_path("/assets/index-[^/]+\\.js"));
  // The bundler quotes it as it likes.
  EXPECT_TRUE(std::regex_search(script, std::regex("[\"'`]" MEMOQUILL_VERSION "[\"'`]")));
}

}  // namespace
}  // namespace context
