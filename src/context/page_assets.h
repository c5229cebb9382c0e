#pragma once
// The page files built into the program: each request path with its brotli-compressed bytes, and the
// script digests for a content security policy. The tables are generated when the program is built
// (tools/embed_page); the bodies stay in the program's constant data and are decompressed per request.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace context {

// One page file as stored. Files with the same bytes share one stored body.
struct PageFile {
  std::span<const std::uint8_t> brotli_body;  // referenced in place, never copied
  std::size_t size = 0;                       // bytes once decompressed
};

// A page file as the shell serves it.
struct ServedFile {
  std::string bytes;
  std::string_view content_type;  // for the Content-Type header, with a charset for text
};

class PageAssets {
 public:
  using FileTable = std::map<std::string, PageFile, std::less<>>;

  PageAssets(FileTable files, std::vector<std::string> script_hashes)
      : files_(std::move(files)), script_hashes_(std::move(script_hashes)) {}

  // `request_path` is the URL's path alone, beginning with "/" (no query, no fragment).
  const PageFile* find(std::string_view request_path) const;

  // The file at `request_path`, decompressed: nullopt when no page file has that path, an error when
  // its stored body does not decompress to its recorded size (a damaged build).
  std::optional<memoquill::Result<ServedFile>> serve(std::string_view request_path) const;

  const FileTable& files() const { return files_; }
  // Hash sources of the page's scripts: "'sha256-" + Base64 of the SHA-256 digest + "'".
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // Hash sources per document; none of the page's documents carries inline scripts.
  const std::map<std::string, std::vector<std::string>>& document_hashes() const { return document_hashes_; }

 private:
  FileTable files_;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>> document_hashes_;
};

// The page files of this build, defined by the source that memoquill_embed_page() generates.
PageAssets embedded_page_assets();

}  // namespace context
