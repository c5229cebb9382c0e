#pragma once
// The page files that the shell serves under its local origin, stored brotli-compressed.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

class PageFileProvider {
 public:
  virtual ~PageFileProvider() = default;
  // The compressed body stored under a request path ("/index.html"), or nothing.
  virtual std::optional<std::string_view> compressed(std::string_view path) const = 0;
};

// The Content-Type (with charset for texts) of a page file, by its extension.
std::string_view content_type_for(std::string_view path);

// Decompresses a brotli body; nothing when the bytes are not a complete brotli stream.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace shell
