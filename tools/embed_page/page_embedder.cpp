#include "page_embedder.h"

#include "shell/page_files.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <span>
#include <sstream>

namespace embed_page {

namespace fs = std::filesystem;

memoquill::Result<std::vector<InputFile>> read_page_folder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return memoquill::fail("not a folder: " + folder.string());
  std::vector<InputFile> files;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return memoquill::fail("cannot read " + it->path().string());
    // Built in two steps: GCC 12 at -O3 takes "/" + string&& for an overlapping copy (-Wrestrict).
    std::string request_path = "/";
    request_path += it->path().lexically_relative(folder).generic_string();
    files.push_back({std::move(request_path), std::move(bytes).str()});
  }
  if (error) return memoquill::fail("cannot list " + folder.string() + ": " + error.message());
  std::sort(files.begin(), files.end(),
            [](const InputFile& a, const InputFile& b) { return a.request_path < b.request_path; });
  return files;
}

namespace {

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

bool is_script(std::string_view request_path) {
  return shell::content_type_for(request_path).starts_with("text/javascript");
}

constexpr std::string_view kFingerprintMark = "// page fingerprint: ";

// A C++ string literal of `text`; octal escapes always take three digits, so nothing runs on.
std::string cpp_literal(std::string_view text) {
  std::string literal = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f || c == '?') {
      literal += '\\';
      literal += static_cast<char>('0' + (c >> 6));
      literal += static_cast<char>('0' + ((c >> 3) & 7));
      literal += static_cast<char>('0' + (c & 7));
    } else {
      literal += static_cast<char>(c);
    }
  }
  return literal + "\"";
}

}  // namespace

std::string sha256_hash_source(std::string_view bytes) {
  auto digest = sha256(bytes);
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
  int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

memoquill::Result<std::string> compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return memoquill::fail("brotli could not compress the file");
  }
  out.resize(size);
  std::string check(bytes.size(), '\0');
  std::size_t check_size = check.size();
  if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const std::uint8_t*>(out.data()), &check_size,
                              reinterpret_cast<std::uint8_t*>(check.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      check_size != bytes.size() || check != bytes) {
    return memoquill::fail("brotli output does not decompress to the file");
  }
  return out;
}

std::string fingerprint(const std::vector<InputFile>& files, std::string_view generator) {
  std::string all = hex(sha256(generator));
  for (const InputFile& file : files) {
    all += file.request_path;
    all += '\0';
    all += hex(sha256(file.bytes));
  }
  return hex(sha256(all));
}

std::string recorded_fingerprint(std::string_view source) {
  if (!source.starts_with(kFingerprintMark)) return {};
  source.remove_prefix(kFingerprintMark.size());
  return std::string(source.substr(0, source.find('\n')));
}

memoquill::Result<std::string> render_source(const std::vector<InputFile>& files,
                                             std::string_view fingerprint) {
  std::ostringstream out;
  out << kFingerprintMark << fingerprint << "\n"
      << "// Generated from the page's build output by embed_page; do not edit.\n"
      << "#include <cstdint>\n\n#include \"context/page_assets.h\"\n\nnamespace {\n";

  // One stored body per distinct content.
  std::map<std::string, std::size_t> body_of_content;
  std::vector<std::size_t> body_of_file;
  for (const InputFile& file : files) {
    auto [it, fresh] = body_of_content.emplace(file.bytes, body_of_content.size());
    body_of_file.push_back(it->second);
    if (!fresh) continue;
    auto compressed = compress(file.bytes);
    if (!compressed) return memoquill::fail(file.request_path + ": " + compressed.error());
    out << "\n// " << cpp_literal(file.request_path) << "\nconstexpr std::uint8_t kBody" << it->second
        << "[] = {";
    for (std::size_t i = 0; i < compressed->size(); ++i) {
      out << (i % 24 == 0 ? "\n    " : "")
          << static_cast<unsigned>(static_cast<unsigned char>((*compressed)[i])) << ",";
    }
    out << "\n};\n";
  }

  out << "\n}  // namespace\n\nnamespace context {\n\nPageAssets embedded_page_assets() {\n"
      << "  PageAssets::FileTable files;\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "  files.emplace(" << cpp_literal(files[i].request_path) << ", PageFile{kBody" << body_of_file[i]
        << ", " << files[i].bytes.size() << "});\n";
  }
  out << "  return PageAssets(std::move(files), {";
  for (const InputFile& file : files) {
    if (is_script(file.request_path)) out << "\n      " << cpp_literal(sha256_hash_source(file.bytes)) << ",";
  }
  out << "});\n}\n\n}  // namespace context\n";
  return std::move(out).str();
}

}  // namespace embed_page
