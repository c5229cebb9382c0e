/*
 * Checks how notes and AppConfig are turned into JSON text and how AppConfig is read back.
 * `note_to_json` writes every field in declaration order, with null for an absent optional, and
 * `notes_to_json` joins those objects into an array. `app_config_to_json` escapes only what JSON
 * requires, and `app_config_to_pretty_json` gives the same content indented by two spaces. On the
 * reading side, `parse_app_config` accepts an object or a two-element array and skips unknown
 * keys. It refuses duplicates, wrong types or lengths, trailing text, a byte-order mark and NUL,
 * and each refusal ends with "at line L, column C".
 */
#include "notes/records.h"

#include <gtest/gtest.h>

namespace memoquill {
namespace {

using nlohmann::json;

TEST(NoteJson, WritesEveryKeyInFieldOrderWithNullForAbsent) {
  // The fields run id, book_name, content, created_at (absent here, so null), processed_at. The
  // newline and quote in the content are escaped, but the Chinese bytes are written as they are.
  Note note{"n1", "书", "第一行\n\"引用\"", std::nullopt, "2024-01-15T08:30:45Z"};
  EXPECT_EQ(*note_to_json(note),
            R"({"id":"n1","book_name":"书","content":"第一行\n\"引用\"","created_at":null,)"
            R"("processed_at":"2024-01-15T08:30:45Z"})");
}

TEST(NoteJson, ArrayOfNotes) {
  Note a{"a", "b", "c", std::nullopt, std::nullopt};
  // An empty vector gives "[]". Two notes are joined by a single comma with no spaces, and each
  // element matches the single-note output exactly.
  EXPECT_EQ(*notes_to_json({}), "[]");
  EXPECT_EQ(*notes_to_json({a, a}), "[" + *note_to_json(a) + "," + *note_to_json(a) + "]");
}

// `name` becomes the test's name, `text` is the pairing code written, and `written` is the
// expected JSON string including its quotes.
struct EscapeCase {
  std::string name;
  std::string text;
  std::string written;
};

class JsonEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscapes, OnlyTheEscapesJsonRequires) {
  // Only `pairing_code` varies. Since `notes_dir` is absent and always written as null, the
  // expected output is `written` set between fixed text.
  AppConfig settings{GetParam().text, std::nullopt};
  EXPECT_EQ(*app_config_to_json(settings),
            R"({"pairing_code":)" + GetParam().written + R"(,"notes_dir":null})");
}

INSTANTIATE_TEST_SUITE_P(Table, JsonEscapes,
                         ::testing::Values(EscapeCase{"Plain", "plain", R"("plain")"},
                                           EscapeCase{"QuoteAndBackslash", "a\"b\\c", R"("a\"b\\c")"},
                                           EscapeCase{"ShortEscapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
                                           EscapeCase{"OtherControls", std::string("\x00\x01\x1f", 3),
                                                      R"("\u0000\u0001\u001f")"},
                                           EscapeCase{"VerticalTab", "\x0b", R"("\u000b")"},
                                           EscapeCase{"SlashAndDelete", "/\x7f", "\"/\x7f\""},
                                           EscapeCase{"NonAscii", "笔记 é 🙂", "\"笔记 é 🙂\""},
                                           EscapeCase{"Empty", "", R"("")"}),
                         [](const auto& info) { return info.param.name; });

TEST(AppConfigJson, CompactAndIndentedForms) {
  // A default AppConfig has both fields absent, so both are null. The pretty form puts each key on
  // its own line with ": " after it and adds no trailing newline.
  EXPECT_EQ(*app_config_to_json({}), R"({"pairing_code":null,"notes_dir":null})");
  EXPECT_EQ(*app_config_to_pretty_json({}), "{\n  \"pairing_code\": null,\n  \"notes_dir\": null\n}");
  EXPECT_EQ(*app_config_to_pretty_json({"AB12CD", "/home/u/笔记"}),
            "{\n  \"pairing_code\": \"AB12CD\",\n  \"notes_dir\": \"/home/u/笔记\"\n}");
}

TEST(AppConfigJson, TextThatIsNotUtf8IsTheWritersError) {
  // A lone 0xFF byte is not UTF-8, so the writer returns an error instead of escaping it, and the
  // message names UTF-8.
  auto written = app_config_to_json({std::string("\xff"), std::nullopt});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("UTF-8"), std::string::npos) << written.error();
}

struct ParseCase {
  std::string name;
  std::string text;
  // When this is nullopt the text must be refused. The empty default fragment matches any error,
  // because find("") returns 0.
  std::optional<AppConfig> read;    // nullopt: refused
  std::string error_fragment = {};  // part of the refusal's text
};

class ParseAppConfig : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAppConfig, Table) {
  const ParseCase& c = GetParam();
  // A refusal must also contain "line " and "column ", so every failure case checks that a
  // position is reported.
  auto settings = parse_app_config(c.text);
  if (c.read) {
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(*settings, *c.read);
  } else {
    ASSERT_FALSE(settings);
    EXPECT_NE(settings.error().find(c.error_fragment), std::string::npos) << settings.error();
    EXPECT_NE(settings.error().find("line "), std::string::npos) << settings.error();
    EXPECT_NE(settings.error().find("column "), std::string::npos) << settings.error();
  }
}

const AppConfig kNone{};
const AppConfig kBoth{"AB12CD", "/notes"};

INSTANTIATE_TEST_SUITE_P(
    Table, ParseAppConfig,
    ::testing::Values(
        ParseCase{"Indented", "{\n  \"pairing_code\": \"AB12CD\",\n  \"notes_dir\": \"/notes\"\n}", kBoth},
        ParseCase{"PairingNull", R"({"pairing_code":null})", kNone}, ParseCase{"EmptyObject", "{}", kNone},
        ParseCase{"ArrayOfNulls", "[null, null]", kNone},
        ParseCase{"ArrayForm", R"(["AB12CD","/notes"])", kBoth},
        ParseCase{"WhiteSpaceAround", " \t\r\n{}\r\n\t ", kNone},
        ParseCase{"UnknownKeysSkipped",
                  R"({"x":{"pairing_code":[1,{"notes_dir":2}]},"pairing_code":"AB12CD","y":[],"z":-0.5e3,)"
                  R"("notes_dir":"/notes","w":true})",
                  kBoth},
        ParseCase{"EmptyTextIsPresent", R"({"pairing_code":"","notes_dir":" "})", AppConfig{"", " "}},
        ParseCase{"EscapesDecoded", R"({"notes_dir":"a\"\\\/\u7b14\n"})",
                  AppConfig{std::nullopt, "a\"\\/笔\n"}},
        ParseCase{"DuplicateField", R"({"notes_dir":"a","notes_dir":"b"})", std::nullopt,
                  "duplicate field `notes_dir`"},
        ParseCase{"DuplicateNullField", R"({"pairing_code":null,"pairing_code":null})", std::nullopt,
                  "duplicate field"},
        ParseCase{"Empty", "", std::nullopt, "parse error"},
        ParseCase{"OnlyWhiteSpace", " \n\t\r", std::nullopt, "parse error"},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF{}", std::nullopt, "byte-order mark"},
        ParseCase{"FormFeedIsNotWhiteSpace", "\f{}", std::nullopt, "parse error"},
        ParseCase{"EmptyArray", "[]", std::nullopt,
                  "invalid length 0, expected struct AppConfig with 2 elements"},
        ParseCase{"ShortArray", R"(["a"])", std::nullopt,
                  "invalid length 1, expected struct AppConfig with 2 elements"},
        ParseCase{"LongArray", R"(["a",null,null])", std::nullopt, "struct AppConfig with 2 elements"},
        ParseCase{"TrailingCommaInArray", R"(["a",null,])", std::nullopt, "parse error"},
        ParseCase{"TrailingCommaInObject", R"({"notes_dir":null,})", std::nullopt, "parse error"},
        ParseCase{"BareString", R"("AB12CD")", std::nullopt,
                  "invalid type: string, expected struct AppConfig"},
        ParseCase{"BareNumber", "12", std::nullopt, "invalid type: number, expected struct AppConfig"},
        ParseCase{"BareNull", "null", std::nullopt, "invalid type: null, expected struct AppConfig"},
        ParseCase{"NumberField", R"({"pairing_code":123456})", std::nullopt,
                  "invalid type: number, expected a string"},
        ParseCase{"BooleanField", R"({"notes_dir":false})", std::nullopt,
                  "invalid type: boolean, expected a string"},
        ParseCase{"ObjectInArray", R"([{},null])", std::nullopt, "invalid type: map, expected a string"},
        ParseCase{"ArrayField", R"({"notes_dir":["/a"]})", std::nullopt,
                  "invalid type: sequence, expected a string"},
        ParseCase{"TrailingCharacters", "{} x", std::nullopt, "parse error"},
        ParseCase{"TwoValues", "{}{}", std::nullopt, "parse error"},
        ParseCase{"Comment", "{/* no */}", std::nullopt, "parse error"},
        ParseCase{"NulThenJunk", std::string("{\"pairing_code\":\"AB12CD\"}\0junk", 30), std::nullopt,
                  "U+0000 (NUL) at line 1, column 26"},
        ParseCase{"NulAfterWhiteSpace", std::string("{}\n \0", 5), std::nullopt,
                  "U+0000 (NUL) at line 2, column 2"},
        ParseCase{"NulInsideAText", std::string("{\"notes_dir\":\"/a\0b\"}", 20), std::nullopt, "NUL"},
        ParseCase{"BrokenSkippedValue", R"({"x":[1,}, "notes_dir":null})", std::nullopt, "parse error"}),
    [](const auto& info) { return info.param.name; });

TEST(ParseAppConfig, ErrorNamesLineAndColumnOfTheFault) {
  auto settings = parse_app_config("{\n  \"pairing_code\": 12,\n  \"notes_dir\": null\n}");
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error(), "invalid type: number, expected a string at line 2, column 20");
  auto duplicate = parse_app_config("{\"notes_dir\":null,\n\"notes_dir\":null}");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error(), "duplicate field `notes_dir` at line 2, column 11");
  // The number 1 in "[1,null]" and the '5' in "25" both sit at column 2, which is the last
  // character of the bad value.
  EXPECT_EQ(parse_app_config("[1,null]").error(),
            "invalid type: number, expected a string at line 1, column 2");
  EXPECT_EQ(parse_app_config("25").error(),
            "invalid type: number, expected struct AppConfig at line 1, column 2");
  // For a syntax error inside a nested array only the line is fixed, not the exact column.
  auto syntax = parse_app_config("{\n  \"notes_dir\": [1,]\n}");
  ASSERT_FALSE(syntax);
  EXPECT_NE(syntax.error().find("line 2"), std::string::npos) << syntax.error();
}

}  // namespace
}  // namespace memoquill
