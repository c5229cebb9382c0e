// encoding_tables: the build-time tool that turns the Encoding Standard's index tables, in the
// compact form of third_party/encoding-standard/, into C++ arrays for the body decoders.
//   encoding_tables INDEX_DIR OUT_HEADER OUT_SOURCE
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char32_t kNoCodePoint = 0xFFFF;  // the compact form's mark of a pointer without one

// The double-byte indexes; every other one but the two below is a single-byte index of 128.
constexpr std::array<std::string_view, 5> kMultiByte = {"big5", "euc-kr", "gb18030", "jis0208", "jis0212"};
constexpr std::string_view kRanges = "gb18030-ranges";
constexpr std::string_view kUnused = "iso-2022-jp-katakana";  // only encoders need it

std::string identifier(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The next code point of UTF-8 `text` at `at`, which moves past it. The files are our own, so a
// malformed sequence is a broken file.
char32_t next_code_point(const std::string& text, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text.at(i)); };
  unsigned char lead = byte(at);
  int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (int i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  at += length;
  return c;
}

struct Index {
  std::map<uint32_t, char32_t> entries;  // pointer -> code point
};

Index read_index(const fs::path& file, bool ranges) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Index index;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) throw std::runtime_error(file.string() + ": no tab in " + line);
    uint32_t pointer = std::stoul(line.substr(0, tab));
    if (ranges) {
      index.entries[pointer] = std::stoul(line.substr(tab + 1), nullptr, 16);
      continue;
    }
    for (size_t at = tab + 1; at < line.size(); ++pointer) {
      char32_t c = next_code_point(line, at);
      if (c != kNoCodePoint) index.entries[pointer] = c;
    }
  }
  return index;
}

void write_array(std::ostream& out, const std::string& type, const std::string& name,
                 const std::vector<uint64_t>& values, size_t per_line) {
  out << "const std::array<" << type << ", " << values.size() << "> " << name << " = {";
  for (size_t i = 0; i < values.size(); ++i) {
    out << (i % per_line == 0 ? "\n    " : " ") << "0x" << std::hex << values[i] << std::dec << ",";
  }
  out << "\n};\n\n";
}

void generate(const fs::path& dir, std::ostream& header, std::ostream& source,
              const std::string& header_name) {
  const char* banner =
      "// Made by tools/encoding_tables from third_party/encoding-standard/indexes: do not edit.\n";
  header << banner << "#pragma once\n\n#include <array>\n#include <cstdint>\n\n"
         << "// Index code points by pointer; 0 marks a pointer without one (no index maps to U+0000).\n"
         << "namespace memoquill::http::encoding_index {\n\n"
         << "struct RangeStart {\n  std::uint32_t pointer;\n  std::uint32_t code_point;\n};\n\n";
  source << banner << "#include \"" << header_name << "\"\n\nnamespace memoquill::http::encoding_index {\n\n";

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) throw std::runtime_error("no index files in " + dir.string());

  for (const fs::path& file : files) {
    std::string name = file.stem().string();
    if (name == kUnused) continue;
    bool ranges = name == kRanges;
    Index index = read_index(file, ranges);
    if (index.entries.empty()) throw std::runtime_error(file.string() + ": empty");
    std::string id = identifier(name);

    if (ranges) {
      header << "extern const std::array<RangeStart, " << index.entries.size() << "> " << id << ";\n";
      source << "const std::array<RangeStart, " << index.entries.size() << "> " << id << " = {{";
      int n = 0;
      for (auto [pointer, code_point] : index.entries)
        source << (n++ % 6 == 0 ? "\n    " : " ") << "{" << pointer << ", 0x" << std::hex
               << static_cast<uint32_t>(code_point) << std::dec << "},";
      source << "\n}};\n\n";
      continue;
    }

    bool multi_byte = std::find(kMultiByte.begin(), kMultiByte.end(), name) != kMultiByte.end();
    size_t size = multi_byte ? index.entries.rbegin()->first + 1 : 128;
    if (index.entries.rbegin()->first >= size) throw std::runtime_error(file.string() + ": pointer past 127");
    std::vector<uint64_t> low(size, 0);
    std::vector<uint64_t> plane2((size + 63) / 64, 0);
    bool beyond_bmp = false;
    for (auto [pointer, code_point] : index.entries) {
      if (code_point > 0xFFFF) {
        // Big5's characters beyond the BMP are all in plane 2: a bit each says so.
        if (code_point >> 16 != 2) throw std::runtime_error(file.string() + ": code point beyond plane 2");
        plane2[pointer / 64] |= uint64_t{1} << (pointer % 64);
        beyond_bmp = true;
      }
      low[pointer] = code_point & 0xFFFF;
    }
    header << "extern const std::array<char16_t, " << size << "> " << id << ";\n";
    write_array(source, "char16_t", id, low, 12);
    if (beyond_bmp) {
      header << "// Bit p (word p / 64, bit p % 64): the code point of pointer p is " << id
             << "[p] + 0x20000.\n"
             << "extern const std::array<std::uint64_t, " << plane2.size() << "> " << id << "_plane2;\n";
      write_array(source, "std::uint64_t", id + "_plane2", plane2, 4);
    }
  }
  header << "\n}  // namespace memoquill::http::encoding_index\n";
  source << "}  // namespace memoquill::http::encoding_index\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: encoding_tables INDEX_DIR OUT_HEADER OUT_SOURCE\n";
    return 2;
  }
  try {
    std::ostringstream header;
    std::ostringstream source;
    generate(argv[1], header, source, fs::path(argv[2]).filename().string());
    std::ofstream(argv[2], std::ios::binary) << header.str();
    std::ofstream(argv[3], std::ios::binary) << source.str();
  } catch (const std::exception& error) {
    std::cerr << "encoding_tables: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
