#include "context/page_assets.h"

#include <brotli/decode.h>

namespace context {

const PageFile* PageAssets::find(std::string_view request_path) const {
  auto it = files_.find(request_path);
  return it == files_.end() ? nullptr : &it->second;
}

std::optional<memoquill::Result<ServedFile>> PageAssets::serve(std::string_view request_path) const {
  const PageFile* file = find(request_path);
  if (!file) return std::nullopt;
  auto bytes = decompress(*file);
  if (!bytes)
    return memoquill::Result<ServedFile>(memoquill::fail(std::string(request_path) + ": " + bytes.error()));
  return memoquill::Result<ServedFile>(ServedFile{std::move(bytes).value(), file->content_type});
}

memoquill::Result<std::string> decompress(const PageFile& file) {
  // The recorded size bounds the output, so a damaged body cannot make it grow without limit.
  std::string bytes(file.size, '\0');
  std::size_t size = bytes.size();
  auto result = BrotliDecoderDecompress(file.brotli_body.size(), file.brotli_body.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) {
    return memoquill::fail("stored page file does not decompress");
  }
  return bytes;
}

}  // namespace context
