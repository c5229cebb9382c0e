#pragma once
// Turns a page build folder into C++ source: every file under its request path, brotli-compressed,
// identical files sharing one stored body, with the script-policy digests of the page's scripts.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace embed_page {

struct InputFile {
  std::string request_path;  // "/" + the path relative to the page folder
  std::string bytes;
};

// Every regular file below `folder`, in request-path order.
memoquill::Result<std::vector<InputFile>> read_page_folder(const std::filesystem::path& folder);

// "'sha256-" + Base64 of the SHA-256 digest of `bytes` + "'", the form a script policy takes.
std::string sha256_hash_source(std::string_view bytes);

// Brotli at the highest quality; checked by decompressing it again.
memoquill::Result<std::string> compress(std::string_view bytes);

// A fingerprint of the inputs (paths and bytes) and of `generator` (what made the source, so that a
// changed embedder writes anew), to skip work when nothing changed.
std::string fingerprint(const std::vector<InputFile>& files, std::string_view generator = {});

// The source that defines context::embedded_page_assets() for these files. Its first line holds
// `fingerprint`.
memoquill::Result<std::string> render_source(const std::vector<InputFile>& files,
                                             std::string_view fingerprint);

// The fingerprint recorded in the first line of a generated source, or empty.
std::string recorded_fingerprint(std::string_view source);

}  // namespace embed_page
