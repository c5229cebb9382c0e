// The scan for bytes to escape, and the scan that copies, give with every kind of block what a
// byte-by-byte reading gives: escapes at every place relative to the 16- and 32-byte blocks, in
// texts of every length around them, and never a byte read or taken from beyond the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "notes/service/escape_scan.h"

namespace memoquill::service {
namespace {

size_t first_to_escape_bytewise(std::string_view text) {
  auto found = std::find_if(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == '"' || byte == '\\' || byte == 0x7F;
  });
  return static_cast<size_t>(found - text.begin());
}

std::vector<ScanBlocks> block_kinds() {
  std::vector<ScanBlocks> kinds = {ScanBlocks::best, ScanBlocks::sse2};
  if (has_avx2()) kinds.push_back(ScanBlocks::avx2);
  return kinds;
}

// `text` in an allocation of exactly its size, so that the address sanitizer reports any read past it.
class ExactCopy {
 public:
  explicit ExactCopy(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
    std::copy(text.begin(), text.end(), bytes_.get());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

// The scan, and the copying scan into exactly the room it asks for, give the byte-by-byte result.
void expect_every_kind_agrees(std::string_view text) {
  ExactCopy copy(text);
  size_t expected = first_to_escape_bytewise(text);
  for (ScanBlocks kind : block_kinds()) {
    EXPECT_EQ(first_to_escape(copy.view(), kind), expected)
        << "blocks " << static_cast<int>(kind) << ", length " << text.size();
    std::unique_ptr<char[]> to(new char[text.size() + kCopyRoom]());
    size_t copied = copy_to_first_escape(to.get(), copy.view(), kind);
    EXPECT_EQ(copied, expected) << "copying, blocks " << static_cast<int>(kind) << ", length " << text.size();
    EXPECT_EQ(std::string_view(to.get(), std::min(copied, text.size())), text.substr(0, expected))
        << "copying, blocks " << static_cast<int>(kind) << ", length " << text.size();
  }
}

// Plain texts of ASCII and of multi-byte characters, whose bytes from 0x80 up are never escaped.
const std::string kPlain[] = {
    std::string(100, 'a'),
    [] {
      std::string text;
      while (text.size() < 100) text += "读书\xC3\xBF~ \x7E\xF0\x9F\x98\x80";
      return text.substr(0, 100);
    }(),
};

const unsigned char kEscaped[] = {0x00, 0x01, '\t', '\n', '\r', 0x1F, '"', '\\', 0x7F};
const unsigned char kNotEscaped[] = {0x20, '!', '#', '[', ']', 0x7E, 0x80, 0xBF, 0xC0, 0xFF};

TEST(EscapeScan, FindsEachEscapeAtEveryPlaceInEveryLength) {
  for (const std::string& plain : kPlain) {
    for (size_t length = 0; length <= 70; ++length) {
      std::string text = plain.substr(0, length);
      expect_every_kind_agrees(text);
      for (size_t at = 0; at < length; ++at) {
        for (unsigned char c : kEscaped) {
          std::string with = text;
          with[at] = static_cast<char>(c);
          expect_every_kind_agrees(with);
          // The first of two counts, whichever comes later in its block.
          if (at + 1 < length) {
            with[length - 1] = '"';
            expect_every_kind_agrees(with);
          }
        }
        for (unsigned char c : kNotEscaped) {
          std::string with = text;
          with[at] = static_cast<char>(c);
          expect_every_kind_agrees(with);
        }
      }
    }
  }
}

TEST(EscapeScan, IgnoresWhatFollowsTheText) {
  // The bytes right after the text are all to escape; a view of the start must not see them.
  std::string line = std::string(70, 'x') + std::string(40, '"');
  char to[70 + kCopyRoom];
  for (size_t length = 0; length <= 70; ++length) {
    for (ScanBlocks kind : block_kinds()) {
      EXPECT_EQ(first_to_escape(std::string_view(line).substr(0, length), kind), length) << length;
      EXPECT_EQ(copy_to_first_escape(to, std::string_view(line).substr(0, length), kind), length) << length;
    }
  }
}

TEST(EscapeScan, LongTexts) {
  std::string text(10000, 'y');
  expect_every_kind_agrees(text);
  for (size_t at : {size_t{4095}, size_t{4096}, size_t{9968}, size_t{9999}}) {
    std::string with = text;
    with[at] = '\n';
    expect_every_kind_agrees(with);
  }
}

}  // namespace
}  // namespace memoquill::service
