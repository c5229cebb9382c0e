/*
 * Table test of parse_mime_type. Each case gives an input, the expected type/subtype (nullptr when
 * parsing must fail) and the expected charset value (nullptr when none may be found). The cases
 * cover trimming and lower-casing of the essence, quoted values with backslash escapes or no
 * closing quote, the first of repeated parameters winning, and skipping of empty values, of names
 * without "=" and of names holding spaces. They also reject essences missing a part or holding a
 * parenthesis.
 */
#include "commands/http/mime_type.h"

#include <gtest/gtest.h>

namespace memoquill::http {
namespace {

struct MimeCase {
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
  // The essence is rebuilt from the two parts, so " Text/HTML" must come back lower-cased and
  // trimmed, while the value "GBK" keeps its case.
  EXPECT_EQ(mime->type + "/" + mime->subtype, c.essence);
  std::optional<std::string_view> charset = mime->parameter("charset");
  if (c.charset) {
    ASSERT_TRUE(charset) << c.input;
    EXPECT_EQ(*charset, c.charset) << c.input;
  } else {
    EXPECT_FALSE(charset) << c.input;
  }
}

// An unclosed quote takes the rest of the input as the value, an empty quoted value counts as
// present, and an unquoted value keeps its inner space.
INSTANTIATE_TEST_SUITE_P(
    Cases, MimeTypeTest,
    ::testing::Values(MimeCase{"application/json", "application/json", nullptr},
                      MimeCase{" Text/HTML ;Charset=GBK", "text/html", "GBK"},
                      MimeCase{"text/html; charset=\"gbk\"", "text/html", "gbk"},
                      MimeCase{"text/html; charset=\"gb\\\"k\" ; x=1", "text/html", "gb\"k"},
                      MimeCase{"text/html; charset=\"gbk", "text/html", "gbk"},
                      MimeCase{"text/html; charset=gbk ; charset=utf-8", "text/html", "gbk"},
                      MimeCase{"text/html; charset=; charset=utf-8", "text/html", "utf-8"},
                      MimeCase{"text/html; charset", "text/html", nullptr},
                      MimeCase{"text/html;;charset=big5", "text/html", "big5"},
                      MimeCase{"text/html; char set=big5", "text/html", nullptr},
                      MimeCase{"text/html; charset=\"\"", "text/html", ""},
                      MimeCase{"text/html; charset=a b", "text/html", "a b"},
                      MimeCase{"/html", nullptr, nullptr}, MimeCase{"text/", nullptr, nullptr},
                      MimeCase{"text", nullptr, nullptr}, MimeCase{"text html", nullptr, nullptr},
                      MimeCase{"te(x)t/html", nullptr, nullptr}, MimeCase{"", nullptr, nullptr},
                      MimeCase{"text/html\t", "text/html", nullptr}));

}  // namespace
}  // namespace memoquill::http
