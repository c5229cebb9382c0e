/*
 * Serves the embedded page files by request path. find looks up the string_view path without
 * building a std::string, thanks to the std::less<> table, and serve decompresses the referenced
 * brotli body, then checks the result's length.
 */
#include "context/page_assets.h"

#include "shell/page_files.h"

namespace context {

const PageFile* PageAssets::find(std::string_view request_path) const {
  auto it = files_.find(request_path);
  return it == files_.end() ? nullptr : &it->second;
}

std::optional<memoquill::Result<ServedFile>> PageAssets::serve(std::string_view request_path) const {
  const PageFile* file = find(request_path);
  if (!file) return std::nullopt;
  std::string_view body(reinterpret_cast<const char*>(file->brotli_body.data()), file->brotli_body.size());
  auto bytes = shell::brotli_decompress(body);
  // A body that decompresses to a length other than the recorded size counts as damaged, just like
  // a decompression failure.
  if (!bytes || bytes->size() != file->size) {
    return memoquill::Result<ServedFile>(
        memoquill::fail(std::string(request_path) + ": stored page file is damaged"));
  }
  return memoquill::Result<ServedFile>(ServedFile{std::move(*bytes), shell::content_type_for(request_path)});
}

}  // namespace context
