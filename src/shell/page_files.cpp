/*
 * Picks the Content-Type of a page file from its extension and undoes the brotli compression that
 * page files are stored in.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace shell {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
  }};
  // Only the last path segment is searched for a dot, so "/v1.2/readme" has no extension and gets
  // application/octet-stream.
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // The extension runs from the last dot and is matched case-sensitively: "a.tar.js" gives
    // ".js", while "INDEX.HTML" matches nothing.
    auto ext = name.substr(dot);
    for (auto [known, type] : kTypes)
      if (ext == known) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  // Output is drained in 64 KiB chunks, so bodies of any size decode through repeated rounds of
  // the loop.
  std::array<std::uint8_t, std::size_t{64} * 1024> chunk;
  size_t available_in = compressed.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  for (;;) {
    size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                                &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    // Success with input still left means bytes follow the end of the stream, and the whole body
    // is refused.
    if (result == BROTLI_DECODER_RESULT_SUCCESS)
      return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    // All input is given at the start, so NEEDS_MORE_INPUT means a truncated stream and is
    // refused, as is ERROR.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace shell
