// The body decoding held to a reference implementation of the Encoding Standard that is not ours:
// the npm polyfill text-encoding on the standard's current index tables (encoding_reference/).
// Every case goes through decode_body with its label as the charset of a Content-Type; the
// reference decodes the same bytes with the same label, and the texts must be equal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "http/body_text.h"
#include "support/temp_dir.h"

namespace memoquill::http {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

using Bytes = std::vector<unsigned char>;

// One decoding case: label and bytes are set when it is built, and the reference fields stay empty
// until decode_with_reference fills them.
struct Case {
  std::string label;
  std::string bytes;
  std::string reference_name;  // what the reference made of it
  std::string reference_text;
};

// Lowercase hex, two digits per byte, so any byte, including NUL, tab and line feed, survives the
// line-based case file; bytes 0x1B 0xA0 become "1ba0".
std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// Inverse of to_hex; a trailing odd digit is ignored because the loop needs two characters left,
// and an empty string yields no bytes.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The cases of one kind, for every encoding that has them.
class Cases {
 public:
  // The reference fields start empty and are filled later by position.
  void add(const std::string& label, const Bytes& bytes) {
    cases_.push_back({label, text_of(bytes), "", ""});
  }
  std::vector<Case>& all() { return cases_; }

 private:
  std::vector<Case> cases_;
};

// Encoding names as the standard spells them; they are passed as labels, so each must also be
// recognised as a label.
const std::vector<std::string> kDoubleByte = {"GBK", "gb18030", "Big5", "EUC-JP", "Shift_JIS", "EUC-KR"};

// Every lead byte with every second byte: each pair on its own (a line feed after it, which no
// decoder takes as part of a sequence) and all of one lead in a row; a lead at the end of input.
void add_double_byte_pairs(Cases& cases) {
  for (const std::string& encoding : kDoubleByte) {
    // For each lead byte, apart holds 256 pairs each ended by a line feed, so one bad pair cannot
    // swallow the next, while together puts them back to back to show how decoding resumes after
    // an error.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      Bytes apart;
      Bytes together;
      for (int second = 0; second <= 0xFF; ++second) {
        for (int b : {lead, second, int{'\n'}}) apart.push_back(b);
        for (int b : {lead, second}) together.push_back(b);
      }
      cases.add(encoding, apart);
      cases.add(encoding, together);
      // A lead byte alone tests input that ends in the middle of a sequence.
      cases.add(encoding, {static_cast<unsigned char>(lead)});
      // A lead followed by an ASCII byte shows whether that byte is kept or consumed.
      cases.add(encoding, {'a', static_cast<unsigned char>(lead), '"'});
    }
  }
}

// gb18030's four-byte sequences: every one whose bytes are in their ranges, then each third and
// fourth byte against a few that are out of them, and sequences cut short.
void add_gb18030_four_bytes(Cases& cases) {
  for (int first = 0x81; first <= 0xFE; ++first) {
    Bytes all;
    // Every first byte gets 10 × 126 × 10 = 12600 in-range sequences in one case.
    for (int second = 0x30; second <= 0x39; ++second)
      for (int third = 0x81; third <= 0xFE; ++third)
        for (int fourth = 0x30; fourth <= 0x39; ++fourth)
          for (int b : {first, second, third, fourth}) all.push_back(b);
    // Odd first bytes go through the GBK label and even ones through gb18030, so both labels see
    // four-byte sequences without doubling the cases.
    cases.add(first % 2 == 0 ? "gb18030" : "GBK", all);
    Bytes malformed;
    // With 0x35 as second byte, every third byte meets fourth bytes just inside and just outside
    // 0x30–0x39 and a few others, each sequence ended by a line feed.
    for (int third = 0; third <= 0xFF; ++third)
      for (int fourth : {0x00, 0x2F, 0x30, 0x39, 0x3A, 0x41, 0x80, 0x81, 0xFF})
        for (int b : {first, 0x35, third, fourth, int{'\n'}}) malformed.push_back(b);
    cases.add("gb18030", malformed);
    auto lead = static_cast<unsigned char>(first);
    // Sequences cut after two and three bytes, then three bytes followed by an ASCII byte.
    cases.add("gb18030", {lead, 0x35});
    cases.add("gb18030", {lead, 0x35, 0x81});
    cases.add("gb18030", {lead, 0x35, 0x81, 'x'});
  }
}

// EUC-JP's three-byte sequences (0x8F, then two bytes of JIS X 0212) and its half-width katakana.
void add_euc_jp_three_bytes(Cases& cases) {
  // 0x8F with each second byte 0x80–0xFF and every third byte, one line feed after each; the
  // two-byte case ends input after the second byte.
  for (int second = 0x80; second <= 0xFF; ++second) {
    Bytes apart;
    for (int third = 0; third <= 0xFF; ++third)
      for (int b : {0x8F, second, third, int{'\n'}}) apart.push_back(b);
    cases.add("EUC-JP", apart);
    cases.add("EUC-JP", {0x8F, static_cast<unsigned char>(second)});
  }
}

// ISO-2022-JP: every escape sequence, every byte in each of its states, escapes in a row and at
// the end.
void add_iso2022_jp(Cases& cases) {
  const std::vector<Bytes> modes = {
      {0x1B, 0x28, 0x42}, {0x1B, 0x28, 0x4A}, {0x1B, 0x28, 0x49}, {0x1B, 0x24, 0x40}, {0x1B, 0x24, 0x42}};
  // Every byte after ESC, after ESC 0x24 and after ESC 0x28, each followed by 'A'; the last case
  // leaves an incomplete escape at the end of input.
  for (int byte = 0; byte <= 0xFF; ++byte) {
    auto b = static_cast<unsigned char>(byte);
    cases.add("ISO-2022-JP", {0x1B, b, 'A'});
    cases.add("ISO-2022-JP", {0x1B, 0x24, b, 'A'});
    cases.add("ISO-2022-JP", {0x1B, 0x28, b, 'A'});
    cases.add("ISO-2022-JP", {'A', 0x1B, 0x24, b});
  }
  // For each escape: every byte in the state it sets, each pair of escapes back to back with and
  // without a byte after them, and each pair with a byte between them.
  for (const Bytes& mode : modes) {
    Bytes every = mode;
    for (int byte = 0; byte <= 0xFF; ++byte)
      if (byte != 0x1B) every.push_back(byte);
    cases.add("ISO-2022-JP", every);
    for (const Bytes& next : modes) {
      Bytes twice = mode;
      twice.insert(twice.end(), next.begin(), next.end());
      cases.add("ISO-2022-JP", twice);
      twice.push_back('A');
      cases.add("ISO-2022-JP", twice);
      Bytes between = mode;
      between.push_back('A');
      between.insert(between.end(), next.begin(), next.end());
      between.push_back('B');
      cases.add("ISO-2022-JP", between);
    }
  }
  // In the state set by ESC 0x24 0x42, each lead 0x21–0x7E with every trail but ESC, then a switch
  // by ESC 0x28 0x42 and the lead alone.
  for (int lead = 0x21; lead <= 0x7E; ++lead) {
    Bytes pairs = {0x1B, 0x24, 0x42};
    for (int trail = 0; trail <= 0xFF; ++trail)
      if (trail != 0x1B)
        for (int b : {lead, trail}) pairs.push_back(b);
    for (int b : {lead, 0x1B, 0x28, 0x42, lead}) pairs.push_back(b);
    cases.add("ISO-2022-JP", pairs);
  }
  // Inputs that end inside an escape or a pair, and the bytes 0x0E, 0x0F, 0x80 and 0xFF outside
  // any escape.
  for (const Bytes& cut : std::vector<Bytes>{{0x1B},
                                             {0x1B, 0x24},
                                             {0x1B, 0x28},
                                             {0x1B, 0x24, 0x42, 0x30},
                                             {0x1B, 0x24, 0x42, 0x30, 0x1B},
                                             {0x0E, 0x0F, 0x80, 0xFF}})
    cases.add("ISO-2022-JP", cut);
}

// UTF-8, UTF-16 and the byte-order marks.
void add_unicode(Cases& cases) {
  // A mix of malformed and truncated UTF-8 sequences with a few valid ones.
  const std::vector<Bytes> utf8 = {{0xF0, 0x80, 0x80, 'b'},
                                   {0xE2, 0x82, 'A'},
                                   {0xED, 0xA0, 0x80},
                                   {0xF4, 0x90, 0x80, 0x80},
                                   {0xC0, 0xAF},
                                   {0xE0, 0x9F, 0xBF},
                                   {0xF0, 0x9F, 0x98, 0x80},
                                   {0xF0, 0x9F, 0x98},
                                   {0xEF, 0xBF, 0xBF},
                                   {0xC2},
                                   {0x80, 0xBF, 0xFE, 0xFF}};
  for (const Bytes& bytes : utf8) cases.add("utf-8", bytes);
  // Each UTF-16 case is decoded as both little- and big-endian, covering unpaired and reversed
  // surrogates, odd lengths and a byte-order mark of each kind.
  const std::vector<Bytes> utf16 = {{'A', 0, 0, 0xD8, 'B', 0, 'C'},
                                    {0, 0xD8, 0, 0xDC},
                                    {0, 0xDC, 0, 0xD8},
                                    {0, 0xD8, 0, 0xD8, 0, 0xDC},
                                    {0, 0xD8},
                                    {0, 0xD8, 'A'},
                                    {0xFF, 0xFE, 'A', 0},
                                    {0xFE, 0xFF, 0, 'A'},
                                    {'A'}};
  for (const Bytes& bytes : utf16) {
    cases.add("utf-16le", bytes);
    cases.add("utf-16be", bytes);
  }
  // Complete and cut-short byte-order marks and empty input under labels of several kinds, to see
  // how a mark combines with each label.
  for (const char* label : {"utf-8", "gbk", "shift_jis", "utf-16le", "utf-16be", "iso-2022-jp",
                            "x-user-defined", "replacement", "windows-1252"}) {
    for (const Bytes& bytes : std::vector<Bytes>{{0xEF, 0xBB, 0xBF, 'x', 0xE9},
                                                 {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF},
                                                 {0xFF, 0xFE, 'x', 0, 0xE9},
                                                 {0xFE, 0xFF, 0, 'x', 0xD8, 0},
                                                 {0xEF, 0xBB},
                                                 {0xFE},
                                                 {}})
      cases.add(label, bytes);
  }
}

// Random bytes for every encoding: any byte, and bytes drawn from those that begin, continue or
// end the encoding's sequences.
void add_random(Cases& cases, const std::vector<std::string>& encodings) {
  // A fixed seed, so every run generates the same cases and a failure can be reproduced.
  std::mt19937 random(20240918);
  const Bytes structural = {0x00, 0x0A, 0x0E, 0x0F, 0x1B, 0x21, 0x24, 0x28, 0x30, 0x35, 0x39,
                            0x40, 0x41, 0x42, 0x49, 0x4A, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x8E,
                            0x8F, 0x9F, 0xA0, 0xA1, 0xBF, 0xC0, 0xC2, 0xD8, 0xDC, 0xDF, 0xE0,
                            0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFC, 0xFD, 0xFE, 0xFF};
  for (const std::string& encoding : encodings) {
    for (int n = 0; n < 300; ++n) {
      // Lengths from 0 to 47.
      Bytes bytes(random() % 48);
      for (unsigned char& b : bytes)
        b = n % 2 == 0 ? static_cast<unsigned char>(random()) : structural[random() % structural.size()];
      cases.add(encoding, bytes);
    }
  }
}

struct Standard {
  std::vector<std::pair<std::string, std::string>> labels;  // label, encoding name
  std::vector<std::string> names;
};

// encodings.json holds groups of encodings, each with a name and its labels; each label is paired
// with the name of its encoding.
Standard read_standard() {
  Standard standard;
  auto groups =
      nlohmann::json::parse(read_file(std::string(MEMOQUILL_ENCODING_STANDARD_DIR) + "/encodings.json"));
  for (const auto& group : groups)
    for (const auto& encoding : group["encodings"]) {
      standard.names.push_back(encoding["name"]);
      for (const auto& label : encoding["labels"]) standard.labels.emplace_back(label, encoding["name"]);
    }
  return standard;
}

// Decodes every case with the reference, in one run of it.
void decode_with_reference(std::vector<Case>& cases) {
  // Writes one line per case, the label, a tab and the hex bytes, runs the reference once through
  // the shell, and reads one line per case in the same order: encoding name, tab, hex text.
  TempDir temp;
  std::string in;
  for (const Case& c : cases) in += c.label + "\t" + to_hex(c.bytes) + "\n";
  write_file(temp.path() / "cases", in);
  // Each argument is single-quoted so paths with spaces reach the script as one argument.
  std::string command = std::string("'") + MEMOQUILL_NODE + "' '" + MEMOQUILL_REFERENCE_SCRIPT + "' '" +
                        MEMOQUILL_ENCODING_STANDARD_DIR + "' '" + (temp.path() / "cases").string() + "' '" +
                        (temp.path() / "results").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream results(temp.path() / "results");
  std::string line;
  for (Case& c : cases) {
    // Results are matched to cases only by position, so a missing line stops the test rather than
    // shifting the pairing.
    ASSERT_TRUE(std::getline(results, line));
    size_t tab = line.find('\t');
    c.reference_name = line.substr(0, tab);
    c.reference_text = from_hex(line.substr(tab + 1));
  }
}

class EncodingReference : public ::testing::Test {
 protected:
  // Builds every case once for the suite and decodes them with the reference in a single run; the
  // results are then written back into the same map.
  static void SetUpTestSuite() {
    standard = new Standard(read_standard());
    kinds = new std::map<std::string, Cases>;
    auto& by_kind = *kinds;
    for (const auto& [label, name] : standard->labels) {
      // Each label gets every byte value in order, and the same label padded with spaces gets a
      // short sample of multi-byte and escape bytes, to check that surrounding spaces are ignored.
      Bytes every(256);
      for (int b = 0; b < 256; ++b) every[b] = b;
      by_kind["labels"].add(label, every);
      by_kind["labels"].add("  " + label + " ",
                            {0x81, 0x40, 0x8E, 0xA1, 0xA4, 0x40, 0x1B, 0x24, 0x42, 0x30, 0x21});
    }
    add_double_byte_pairs(by_kind["double_byte"]);
    add_gb18030_four_bytes(by_kind["gb18030"]);
    add_euc_jp_three_bytes(by_kind["euc_jp"]);
    add_iso2022_jp(by_kind["iso2022_jp"]);
    add_unicode(by_kind["unicode"]);
    add_random(by_kind["random"], standard->names);
    std::vector<Case> flat;
    // Flattened in map key order, so one reference run covers every kind.
    for (auto& [kind, cases] : by_kind) flat.insert(flat.end(), cases.all().begin(), cases.all().end());
    decode_with_reference(flat);
    // Written back by position: this walk visits the map and each vector in the same order as the
    // flattening, and nothing is added between the two walks.
    size_t at = 0;
    for (auto& [kind, cases] : by_kind)
      for (Case& c : cases.all()) c = flat[at++];
  }

  static void TearDownTestSuite() {
    delete kinds;
    delete standard;
  }

  // Every case of the kind decodes as the reference decodes it; the first few that do not are shown.
  static void expect_reference(const std::string& kind) {
    // at() throws for an unknown kind; the empty check stops a kind that generated no cases from
    // passing trivially.
    auto& cases = kinds->at(kind).all();
    ASSERT_FALSE(cases.empty());
    int shown = 0;
    size_t differ = 0;
    for (const Case& c : cases) {
      const Encoding* encoding = encoding_for_label(c.label);
      // An unrecognised label gives an empty name, which is compared with the reference's name
      // like any other.
      std::string name = encoding ? std::string(encoding->name) : "";
      // Labels holding spaces or tabs are quoted, since an unquoted Content-Type parameter value
      // cannot contain whitespace.
      bool spaced = c.label.find_first_of(" \t") != std::string::npos;
      std::string charset = spaced ? "\"" + c.label + "\"" : c.label;
      std::string text = decode_body(c.bytes, "text/plain; charset=" + charset);
      // A case passes only when both the chosen encoding name and the decoded text match.
      if (name == c.reference_name && text == c.reference_text) continue;
      ++differ;
      // Only the first 8 differing cases are shown in detail; the total is checked after the loop.
      if (shown++ < 8) {
        // The first differing byte; when one text is a prefix of the other, it is the shorter
        // text's length.
        size_t at =
            std::mismatch(text.begin(), text.end(), c.reference_text.begin(), c.reference_text.end()).first -
            text.begin();
        // The excerpt is 60 bytes of each text, starting up to 24 bytes before the first
        // difference.
        size_t from = at < 24 ? 0 : at - 24;
        ADD_FAILURE() << "label '" << c.label << "' (" << name << ", reference " << c.reference_name
                      << ") bytes " << to_hex(c.bytes).substr(0, 160) << "\n  texts differ at byte " << at
                      << "\n  ours:      ..." << to_hex(text.substr(from, 60)) << "\n  reference: ..."
                      << to_hex(c.reference_text.substr(from, 60));
      }
    }
    EXPECT_EQ(differ, 0u) << "of " << cases.size() << " cases";
  }

  // Raw pointers set in SetUpTestSuite and deleted in TearDownTestSuite, so the decoded cases
  // outlive each test of the suite.
  static Standard* standard;
  static std::map<std::string, Cases>* kinds;
};

Standard* EncodingReference::standard = nullptr;
std::map<std::string, Cases>* EncodingReference::kinds = nullptr;

TEST_F(EncodingReference, EveryLabelPicksTheStandardsEncodingAndDecodesEveryByteAsIt) {
  // The standard's JSON must hold exactly as many labels as the decoder's own table.
  EXPECT_EQ(standard->labels.size(), label_count());
  expect_reference("labels");
}

TEST_F(EncodingReference, EveryDoubleBytePairAsTheReference) { expect_reference("double_byte"); }
TEST_F(EncodingReference, EveryGb18030FourByteSequenceAsTheReference) { expect_reference("gb18030"); }
TEST_F(EncodingReference, EveryEucJpThreeByteSequenceAsTheReference) { expect_reference("euc_jp"); }
TEST_F(EncodingReference, Iso2022JpEscapesAndStatesAsTheReference) { expect_reference("iso2022_jp"); }
TEST_F(EncodingReference, UnicodeAndByteOrderMarksAsTheReference) { expect_reference("unicode"); }
TEST_F(EncodingReference, RandomBytesOfEveryEncodingAsTheReference) { expect_reference("random"); }

}  // namespace
}  // namespace memoquill::http
