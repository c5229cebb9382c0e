/*
 * Tests the embedded page assets and the embedder that generates them. The compiled-in asset set
 * is decoded once and shared through assets(). served() wraps serve() and records a failure both
 * when a path is missing and when its body cannot be decoded. The EmbeddedPage tests compare
 * served bytes and content types with the fixture folder, check that identical files share one
 * stored body, and check that the script's sha256 hash source matches the script as served. The
 * Embedder fixture copies the fixture into a temporary folder, changes it, reads it back and
 * renders source to check digests, deduplication and escaped names.
 */
#include "context/page_assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

#include "page_embedder.h"
#include "support/temp_dir.h"

namespace context {
namespace {

namespace fs = std::filesystem;

using memoquill::test_support::read_file;

// Folder the embedded page was generated from; request paths map onto it once their leading slash
// is dropped.
const fs::path kFixture = MEMOQUILL_PAGE_FIXTURE_DIR;

// SHA-256 through OpenSSL's digest interface, in Base64.
std::string sha256_base64(std::string_view bytes) {
  // EVP_MAX_MD_SIZE bounds any digest; SHA-256 fills 32 bytes of it and sets length to 32.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  // EVP_EncodeBlock writes 4 characters for every 3 input bytes plus a NUL, so twice the digest
  // size is enough: 32 bytes become 11 groups, which is 44 characters.
  unsigned char base64[2 * EVP_MAX_MD_SIZE];
  int size = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  // The returned size leaves out the NUL, so the string holds only the Base64 text.
  return std::string(reinterpret_cast<char*>(base64), size);
}

const PageAssets& assets() {
  // A function-local static, so the embedded assets are decoded on first use and shared by every
  // test.
  static const PageAssets embedded = embedded_page_assets();
  return embedded;
}

// Returns an empty ServedFile after recording a failure, so the caller's later comparisons still
// run and report the path.
ServedFile served(std::string_view path) {
  auto file = assets().serve(path);
  EXPECT_TRUE(file.has_value()) << path;
  // Stops here so a missing path never reaches the dereference below.
  if (!file) return {};
  EXPECT_TRUE(file->ok()) << file->error();
  return std::move(*file).value();
}

TEST(EmbeddedPage, ServesEveryFileOfTheFolderUnderItsRequestPath) {
  struct Expected {
    const char* path;
    const char* content_type;
  };
  const Expected table[] = {
      {"/assets/favicon-T3stIc0n.ico", "image/x-icon"},
      {"/assets/index-T3stScr1.js", "text/javascript; charset=utf-8"},
      {"/assets/index-T3stSty1.css", "text/css; charset=utf-8"},
      {"/assets/logo-T3stLog0.png", "image/png"},
      {"/assets/wxapp_qrcode-T3stQrc0.jpg", "image/jpeg"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/wxapp_qrcode.jpg", "image/jpeg"},
  };
  // The count check makes the table complete: every stored file must be listed, not just the
  // listed ones found.
  ASSERT_EQ(assets().files().size(), std::size(table));
  for (const Expected& expected : table) {
    ServedFile file = served(expected.path);
    // substr(1) drops the leading slash, because joining an absolute path with / would replace
    // kFixture instead of going under it.
    EXPECT_EQ(file.bytes, read_file(kFixture / std::string(expected.path).substr(1))) << expected.path;
    EXPECT_EQ(file.content_type, expected.content_type) << expected.path;
    const PageFile* stored = assets().find(expected.path);
    ASSERT_NE(stored, nullptr);
    // The stored size is the uncompressed length, so it must equal the number of bytes served.
    EXPECT_EQ(stored->size, file.bytes.size());
  }
  // Text is stored compressed: the stored body of the document is not its bytes.
  EXPECT_NE(std::string_view(reinterpret_cast<const char*>(assets().find("/index.html")->brotli_body.data()),
                             assets().find("/index.html")->brotli_body.size()),
            served("/index.html").bytes);
}

// Comparing data() pointers rather than contents shows that the two entries point at one stored
// array.
TEST(EmbeddedPage, BothQrPathsShareOneStoredBody) {
  const PageFile* public_copy = assets().find("/wxapp_qrcode.jpg");
  const PageFile* asset_copy = assets().find("/assets/wxapp_qrcode-T3stQrc0.jpg");
  ASSERT_TRUE(public_copy && asset_copy);
  EXPECT_EQ(public_copy->brotli_body.data(), asset_copy->brotli_body.data());
  EXPECT_EQ(served("/wxapp_qrcode.jpg").bytes, served("/assets/wxapp_qrcode-T3stQrc0.jpg").bytes);
}

TEST(EmbeddedPage, ScriptDigestMatchesTheScriptAsServed) {
  std::string script = served("/assets/index-T3stScr1.js").bytes;
  ASSERT_EQ(assets().script_hashes().size(), 1u);
  const std::string& source = assets().script_hashes().front();
  // Same form the embedder writes: the quoted "sha256-" prefix followed by the Base64 digest of
  // the served bytes.
  EXPECT_EQ(source, "'sha256-" + sha256_base64(script) + "'");
  // The quote and "sha256-" are 8 characters, the digest 44 and the closing quote 1, giving 53.
  EXPECT_EQ(source.size(), 53u);
  EXPECT_TRUE(assets().document_hashes().empty());
}

// Lookup is exact: relative, bare-slash, empty, folder, case-changed, query-bearing, dot-segment
// and doubled-slash paths all miss.
TEST(EmbeddedPage, UnknownPathsAreNotFound) {
  for (const char* path : {"/missing.js", "index.html", "/", "", "/assets/", "/INDEX.HTML", "/index.html?v=1",
                           "/assets/../index.html", "//index.html"}) {
    EXPECT_FALSE(assets().serve(path).has_value()) << path;
    EXPECT_EQ(assets().find(path), nullptr) << path;
  }
}

// The damaged entries are bytes that do not form a compressed stream, and a valid stream whose
// recorded size is one short of, or one past, the 12 bytes of the text.
TEST(PageAssets, DamagedBodyIsAnErrorNotAFile) {
  static constexpr std::uint8_t kGarbage[] = {0xff, 0x00, 0x13, 0x37};
  auto page = embed_page::compress("<p>hello</p>");
  ASSERT_TRUE(page.ok());
  // The span does not own the bytes, so page must stay alive for as long as damaged uses them.
  std::span<const std::uint8_t> good(reinterpret_cast<const std::uint8_t*>(page->data()), page->size());
  PageAssets damaged({{"/garbage.html", PageFile{kGarbage, 12}},
                      {"/short.html", PageFile{good, 11}},
                      {"/long.html", PageFile{good, 13}},
                      {"/good.html", PageFile{good, 12}}},
                     {});
  for (const char* path : {"/garbage.html", "/short.html", "/long.html"}) {
    auto file = damaged.serve(path);
    // A known path with a bad body still yields a result, but one holding an error, so it can be
    // told apart from an unknown path.
    ASSERT_TRUE(file.has_value()) << path;
    EXPECT_FALSE(file->ok()) << path;
  }
  // The same stream with the right size decodes, so the short and long entries fail on the size
  // alone.
  EXPECT_EQ(damaged.serve("/good.html")->value().bytes, "<p>hello</p>");
}

// The embedder on a copy of the fixture.
class Embedder : public testing::Test {
 protected:
  // Working on a copy lets tests append and add files without changing the shared fixture.
  void SetUp() override { fs::copy(kFixture, folder_, fs::copy_options::recursive); }

  std::vector<embed_page::InputFile> read() {
    auto files = embed_page::read_page_folder(folder_);
    EXPECT_TRUE(files.ok()) << files.error();
    // On a read error the failure is recorded and an empty list returned, so later assertions
    // report it.
    return files.ok() ? std::move(files).value() : std::vector<embed_page::InputFile>{};
  }

  memoquill::test_support::TempDir temp_;
  // Declared after temp_, so it is initialised from a temporary directory that already exists.
  fs::path folder_ = temp_.path() / "page";
};

TEST_F(Embedder, ChangedScriptNeedsANewDigest) {
  auto unchanged = read();
  auto before = embed_page::render_source(unchanged, "before");
  ASSERT_TRUE(before.ok());
  // The untouched copy renders the same script hash as the compiled-in assets, since both come
  // from the same fixture.
  EXPECT_NE(before->find(assets().script_hashes().front()), std::string::npos);

  std::ofstream(folder_ / "assets/index-T3stScr1.js", std::ios::app) << "console.log('changed');\n";
  auto files = read();
  // The appended line changes the script bytes, so the rendered source must carry a new digest and
  // a new fingerprint.
  auto after = embed_page::render_source(files, embed_page::fingerprint(files));
  ASSERT_TRUE(after.ok());
  std::string script = read_file(folder_ / "assets/index-T3stScr1.js");
  EXPECT_EQ(after->find(assets().script_hashes().front()), std::string::npos);
  EXPECT_NE(after->find("'sha256-" + sha256_base64(script) + "'"), std::string::npos);
  // The fingerprint given to render_source is written into the source, and recorded_fingerprint
  // reads it back.
  EXPECT_EQ(embed_page::recorded_fingerprint(*after), embed_page::fingerprint(files));
  EXPECT_NE(embed_page::fingerprint(files), embed_page::fingerprint(unchanged));
  // The second argument is part of the fingerprint: the same files with different second arguments
  // give different fingerprints.
  EXPECT_NE(embed_page::fingerprint(files, "embedder 1"), embed_page::fingerprint(files, "embedder 2"));
}

TEST_F(Embedder, StoresIdenticalFilesOnceAndFindsFilesInSubfolders) {
  fs::create_directories(folder_ / "assets/fonts");
  std::ofstream(folder_ / "assets/fonts/a.woff2") << "font";
  auto files = read();
  // The seven fixture files plus the new font make 8.
  ASSERT_EQ(files.size(), 8u);
  // Paths sort by bytes: "/assets/fo..." follows "/assets/fa..." because 'a' < 'o', and precedes
  // "/assets/index-...".
  EXPECT_EQ(files[1].request_path, "/assets/fonts/a.woff2");  // byte order: after "favicon"
  auto source = embed_page::render_source(files, "");
  ASSERT_TRUE(source.ok());
  std::size_t bodies = 0;
  // Searching again from at + 1 moves past the last match, so each body declaration is counted
  // once.
  for (std::size_t at = source->find("constexpr std::uint8_t kBody"); at != std::string::npos;
       at = source->find("constexpr std::uint8_t kBody", at + 1)) {
    ++bodies;
  }
  // Eight files, less the one body the two QR copies share, leave 7 arrays.
  EXPECT_EQ(bodies, 7u);  // the two QR copies share one
}

TEST_F(Embedder, WritesOddFileNamesAsEscapedLiterals) {
  std::ofstream(folder_ / "a\"b\\c?\xe7\xac\x94.txt") << "x";
  auto source = embed_page::render_source(read(), "");
  ASSERT_TRUE(source.ok());
  // Special and non-ASCII bytes become three-digit octal escapes: the quote 042, the backslash
  // 134, '?' 077, and the UTF-8 bytes e7 ac 94 as 347 254 224.
  EXPECT_NE(source->find(R"(files.emplace("/a\042b\134c\077\347\254\224.txt", )"), std::string::npos);
}

TEST(EmbedderTexts, HashSourceAndMissingFolder) {
  // A fixed expected digest, checked independently of the sha256_base64 helper above.
  EXPECT_EQ(embed_page::sha256_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_FALSE(embed_page::read_page_folder("/nonexistent/page").ok());
}

}  // namespace
}  // namespace context
