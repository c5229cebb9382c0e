#include "http/body_text.h"

#include <gtest/gtest.h>

#include <set>

namespace memoquill::http {
namespace {

const std::string kGbkNiHao = "\xC4\xE3\xBA\xC3";  // 你好 in GBK
const std::string kNiHao = "\xE4\xBD\xA0\xE5\xA5\xBD";
const std::string kFffd = "\xEF\xBF\xBD";

TEST(EncodingLabels, HoldTheStandardsTable) {
  EXPECT_EQ(label_count(), 228u);
  std::set<std::string_view> names;
  for (const Encoding& encoding : all_encodings()) names.insert(encoding.name);
  EXPECT_EQ(names.size(), 40u);
}

TEST(EncodingLabels, MapLabelsTheWayTheWebDoes) {
  struct Case {
    const char* label;
    const char* name;
  };
  for (auto [label, name] :
       {Case{"latin1", "windows-1252"}, Case{"ISO-8859-1", "windows-1252"}, Case{"us-ascii", "windows-1252"},
        Case{" gbk\t", "GBK"}, Case{"GB2312", "GBK"}, Case{"gb18030", "gb18030"}, Case{"big5", "Big5"},
        Case{"euc-kr", "EUC-KR"}, Case{"shift_jis", "Shift_JIS"}, Case{"utf-16", "UTF-16LE"},
        Case{"unicode-1-1-utf-8", "UTF-8"}, Case{"iso-2022-kr", "replacement"}}) {
    const Encoding* encoding = encoding_for_label(label);
    ASSERT_TRUE(encoding) << label;
    EXPECT_EQ(encoding->name, name) << label;
  }
  for (const char* unknown : {"utf-7", "utf-32", "", "gbk2", "latin 1"})
    EXPECT_FALSE(encoding_for_label(unknown));
}

TEST(EncodingLabels, EveryDecoderDecodesAscii) {
  for (const Encoding& encoding : all_encodings()) {
    if (encoding.name == "replacement" || encoding.name.starts_with("UTF-16")) continue;
    EXPECT_EQ(decode_text("abc", encoding), "abc") << encoding.name;
  }
}

TEST(BodyText, CharsetOfAContentTypeDecides) {
  EXPECT_EQ(decode_body(kGbkNiHao, "application/json; charset=GBK"), kNiHao);
  EXPECT_EQ(decode_body(kGbkNiHao, "application/json;charset=\"gb2312\""), kNiHao);
  // Without a usable charset the body is UTF-8, each malformed sequence one U+FFFD: C4 | E3 BA | C3.
  std::string as_utf8 = kFffd + kFffd + kFffd;
  EXPECT_EQ(decode_body(kGbkNiHao, "application/json"), as_utf8);
  EXPECT_EQ(decode_body(kGbkNiHao, std::nullopt), as_utf8);
  EXPECT_EQ(decode_body(kGbkNiHao, "application/json; charset=klingon"), as_utf8);
  EXPECT_EQ(decode_body(kGbkNiHao, "/json; charset=gbk"), as_utf8);
  EXPECT_EQ(decode_body(kGbkNiHao, "application/json; charset=gbk; x=\xE4\xBD\xA0"), as_utf8);
  EXPECT_EQ(decode_body("\xE9", "text/plain; charset=latin1"), "\xC3\xA9");
  EXPECT_EQ(decode_body("\x80", "text/plain; charset=iso-8859-1"), "\xE2\x82\xAC");  // windows-1252
}

TEST(BodyText, AByteOrderMarkWinsAndIsRemoved) {
  EXPECT_EQ(decode_body("\xEF\xBB\xBF{}", "application/json; charset=gbk"), "{}");
  EXPECT_EQ(decode_body(std::string("\xFF\xFE{\0}\0", 6), std::nullopt), "{}");
  EXPECT_EQ(decode_body(std::string("\xFE\xFF\0{\0}", 6), "text/plain; charset=utf-8"), "{}");
  // Only one mark is removed.
  EXPECT_EQ(decode_body("\xEF\xBB\xBF\xEF\xBB\xBFx", std::nullopt), "\xEF\xBB\xBFx");
}

TEST(BodyText, MalformedSequencesBecomeReplacementCharacters) {
  // One U+FFFD per maximal subpart, as the standard counts them.
  EXPECT_EQ(decode_body("a\xF0\x80\x80"
                        "b",
                        std::nullopt),
            "a" + kFffd + kFffd + kFffd + "b");
  EXPECT_EQ(decode_body("\xE2\x82"
                        "A",
                        std::nullopt),
            kFffd + "A");
  EXPECT_EQ(decode_body("\xED\xA0\x80", std::nullopt), kFffd + kFffd + kFffd);
  // Never ICU's U+001A substitute: an unmapped Shift_JIS byte, a bad GBK pair keeps its ASCII byte.
  EXPECT_EQ(decode_body("\xA0", "text/plain; charset=shift_jis"), kFffd);
  EXPECT_EQ(decode_body("\x81\x7F", "text/plain; charset=gbk"), kFffd + "\x7F");
  // A lone surrogate and an odd last byte of UTF-16.
  EXPECT_EQ(decode_body(std::string("A\0\0\xD8"
                                    "B\0C",
                                    7),
                        "text/plain; charset=utf-16le"),
            "A" + kFffd + "B" + kFffd);
  // Holes of single-byte encodings; the replacement encoding.
  EXPECT_EQ(decode_body("\xDB", "text/plain; charset=windows-874"), kFffd);
  EXPECT_EQ(decode_body("\xAE", "text/plain; charset=koi8-u"), "\xD1\x9E");  // ў
  EXPECT_EQ(decode_body("\xA4", "text/plain; charset=iso-8859-16"), "\xE2\x82\xAC");
  EXPECT_EQ(decode_body("anything", "text/plain; charset=iso-2022-kr"), kFffd);
  EXPECT_EQ(decode_body("", "text/plain; charset=iso-2022-kr"), "");
  EXPECT_EQ(decode_body("a\x80", "text/plain; charset=x-user-defined"), "a\xEF\x9E\x80");
}

// Where other decoders part from the standard's: its current tables and its steps for errors.
TEST(BodyText, LegacyEncodingsDecodeAsTheStandardSays) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::string text;
  };
  for (const auto& [charset, bytes, text] : {
           Case{"windows-1253", "\xAA", kFffd},            // a hole of the index
           Case{"windows-1255", "\xCA", "\u05BA"},         // Hebrew point holam haser
           Case{"gbk", "\xFE\x90", "\u9FBA"},              // out of the Private Use Area in GB18030-2022
           Case{"gb18030", "\x84\x31\xA4\x39", "\uFFFF"},  // the last of the ranges
           Case{"gb18030", "\x81\x30\x81\n",
                kFffd + "0" + kFffd + "\n"},          // the bytes after the first given back
           Case{"big5", "\x94\x47", "\u6D67"},        // 浧
           Case{"big5", "\x88\x62", "\u00CA\u0304"},  // two code points for one pair
           Case{"euc-kr", "\x80\xFF", kFffd + kFffd},
           Case{"euc-jp", "\x8E\x41\x8E\x80", kFffd + "A" + kFffd},  // only an ASCII byte is read again
           Case{"euc-jp", "\x8F\xA2\xAF", "\u02D8"},                 // JIS X 0212
           Case{"shift_jis", "\x81\x7F\x81\"", kFffd + "\x7F" + kFffd + "\""},
           Case{"shift_jis", "\xF0\x40", "\uE000"},                 // end-user-defined
           Case{"iso-2022-jp", "\x1B\x24\x42\x1B\x28\x42", kFffd},  // an escape with nothing after it
           Case{"iso-2022-jp", "\x1B\x24\x42\x30\x21\x1B\x28\x42x", "\u4E9Cx"},
           Case{"iso-2022-jp", "\x1B\x28\x4A\x5C\x1B(", "\u00A5" + kFffd + "("},
       }) {
    EXPECT_EQ(decode_body(bytes, std::string("text/plain; charset=") + charset), text) << charset;
  }
}

TEST(BodyText, ValidUtf8IsMovedThroughWithoutACopy) {
  std::string body(100000, 'x');
  const char* data = body.data();
  std::string text = decode_body(std::move(body), "application/json; charset=utf-8");
  EXPECT_EQ(text.data(), data);
  EXPECT_EQ(text.size(), 100000u);
}

}  // namespace
}  // namespace memoquill::http
