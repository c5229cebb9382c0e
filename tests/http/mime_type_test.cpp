/*
 * Table-driven tests for parse_mime_type. Each case gives the input, the expected lowercase
 * type/subtype essence or nullptr for a rejected input, and the expected charset value or nullptr
 * for none. A case whose essence is rejected stops after checking that no MimeType came back.
 */
#include "http/mime_type.h"

#include <gtest/gtest.h>

namespace memoquill::http {
namespace {

struct MimeCase {
  const char* name;
  const char* input;
  const char* essence;  // nullptr: not a MIME type
  const char* charset;  // nullptr: no charset parameter
};

class MimeTypeTest : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypeTest, ParsesLikeABrowser) {
  const MimeCase& c = GetParam();
  std::optional<MimeType> mime = parse_mime_type(c.input);
  if (!c.essence) {
    EXPECT_FALSE(mime) << c.input;
    return;
  }
  ASSERT_TRUE(mime) << c.input;
  // The essence is compared in lowercase, so " Text/HTML ;Charset=GBK" gives "text/html" while the
  // charset value "GBK" keeps its case.
  EXPECT_EQ(mime->type + "/" + mime->subtype, c.essence);
  // The lookup by "charset" also finds "Charset=", so parameter names match regardless of case.
  std::optional<std::string_view> charset = mime->parameter("charset");
  if (c.charset) {
    ASSERT_TRUE(charset) << c.input;
    EXPECT_EQ(*charset, c.charset) << c.input;
  } else {
    EXPECT_FALSE(charset) << c.input;
  }
}

// Rules the table checks: an unclosed quote runs to the end; the first charset wins; an unquoted
// empty value is skipped in favour of a later one; a quoted empty value counts as ""; a name with
// a space drops the parameter. The names become test names, so each must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, MimeTypeTest,
    ::testing::Values(
        MimeCase{"Plain", "application/json", "application/json", nullptr},
        MimeCase{"UpperCaseAndSpaces", " Text/HTML ;Charset=GBK", "text/html", "GBK"},
        MimeCase{"QuotedCharset", "text/html; charset=\"gbk\"", "text/html", "gbk"},
        MimeCase{"QuotedWithEscape", "text/html; charset=\"gb\\\"k\" ; x=1", "text/html", "gb\"k"},
        MimeCase{"UnclosedQuote", "text/html; charset=\"gbk", "text/html", "gbk"},
        MimeCase{"FirstCharsetWins", "text/html; charset=gbk ; charset=utf-8", "text/html", "gbk"},
        MimeCase{"EmptyCharsetSkipped", "text/html; charset=; charset=utf-8", "text/html", "utf-8"},
        MimeCase{"NameWithoutValue", "text/html; charset", "text/html", nullptr},
        MimeCase{"EmptyParameter", "text/html;;charset=big5", "text/html", "big5"},
        MimeCase{"SpaceInName", "text/html; char set=big5", "text/html", nullptr},
        MimeCase{"EmptyQuotedCharset", "text/html; charset=\"\"", "text/html", ""},
        MimeCase{"SpaceInValue", "text/html; charset=a b", "text/html", "a b"},
        MimeCase{"NoType", "/html", nullptr, nullptr}, MimeCase{"NoSubtype", "text/", nullptr, nullptr},
        MimeCase{"NoSlash", "text", nullptr, nullptr},
        MimeCase{"SpaceForSlash", "text html", nullptr, nullptr},
        MimeCase{"ParenthesisInType", "te(x)t/html", nullptr, nullptr},
        MimeCase{"Empty", "", nullptr, nullptr},
        MimeCase{"TrailingTab", "text/html\t", "text/html", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace memoquill::http
