// The program's reader of the notes answer (simdjson) keeps the rules that the oracle reads over
// nlohmann-json's tree: the same notes from the same elements, the same result from the same
// answer, the same debug notation.
#include <gtest/gtest.h>

#include <simdjson.h>

#include "notes/records.h"
#include "notes/service/debug_notation.h"
#include "notes/service/notes_answer.h"
#include "notes/service/number_text.h"
#include "notes/service/simdjson_notes.h"
#include "oracle/notes_answer_oracle.h"

namespace memoquill::service {
namespace {

// The oracle reads the same array from nlohmann-json's tree, with no skip filter, so it is the
// reference for the unfiltered reading.
std::vector<Note> notes_read_by_the_oracle(const char* data_array) {
  return oracle::notes_from_data_array(nlohmann::json::parse(data_array), nullptr).notes;
}

// Each array tests one rule: extra keys and null times, a non-text id or missing fields, a
// repeated key, repeated ids of different kinds, non-text times, array forms of four, five and six
// elements, values that are not notes, and escaped and empty texts.
const char* kDataArrays[] = {
    R"([{"id":"a","book_name":"b","content":"c","created_at":"2024","processed_at":null,"extra":[1,{}]}])",
    R"([{"id":"a","book_name":"b","content":"c"}, {"id":1,"book_name":"b","content":"c"}, {"id":"x"}])",
    R"([{"id":"a","book_name":"b","content":"c","content":"second"}])",
    R"([{"id":1,"id":"a","book_name":"b","content":"c"}, {"id":"a","id":null,"book_name":"b","content":"c"}])",
    R"([{"id":"a","book_name":"b","content":"c","created_at":5}, {"id":"a","book_name":"b","content":"c","processed_at":true}])",
    R"([["a","b","c",null,"p"], ["a","b","c",null], ["a","b","c",null,null,null], ["a","b",3,null,null]])",
    R"(["text", 5, null, true, [], {}])",
    R"([{"id":"\u00e9\n\"","book_name":"书/名:","content":"","created_at":null}])",
};

TEST(NotesReaders, GiveTheSameNotes) {
  simdjson::dom::parser parser;
  for (const char* text : kDataArrays) {
    auto expected = notes_read_by_the_oracle(text);
    simdjson::dom::array array;
    // get() returns an error code, which is false on success, so this checks both that the parse
    // worked and that the root is an array.
    ASSERT_FALSE(parser.parse(std::string(text)).get(array)) << text;
    EXPECT_EQ(notes_from_data_array(array), expected) << text;

    // Skipped notes are left out but still counted as received.
    ReadNotes read = notes_from_data_array(array, [](std::string_view id) { return id == "a"; });
    // The expected list drops every note with id "a", just as the filter does. The count of
    // received notes still matches the unfiltered read, so skipped notes are counted.
    std::erase_if(expected, [](const Note& note) { return note.id == "a"; });
    EXPECT_EQ(read.notes, expected) << text;
    EXPECT_EQ(read.received, notes_from_data_array(array).size()) << text;
  }
}

// The forms of a note: explicit results, not only the oracle's.
TEST(NotesReaders, ReadTheTwoFormsOfANote) {
  simdjson::dom::parser parser;
  // The conversion happens inside the lambda, because the next parse by the same parser replaces
  // the document that the element points into.
  auto note_of = [&](const char* text) {
    simdjson::dom::element element;
    if (parser.parse(std::string(text)).get(element)) throw std::runtime_error(text);
    return note_from_json_value(element);
  };
  // The last of a repeated key; extra keys are lost.
  std::optional<Note> note = note_of(
      R"({"id":"1","book_name":"b","content":"first","content":"last","extra":[1],"created_at":null})");
  ASSERT_TRUE(note);
  // Fields are in the order id, book_name, content, created_at, processed_at. "content" is given
  // twice, and the last value is the one read.
  EXPECT_EQ(*note, (Note{"1", "b", "last", std::nullopt, std::nullopt}));
  // Writing always gives all five keys in a fixed order, with null for a missing time.
  EXPECT_EQ(*note_to_json(*note),
            R"({"id":"1","book_name":"b","content":"last","created_at":null,"processed_at":null})");
  // The array form has exactly five elements, the first three texts, the last two null or texts.
  EXPECT_EQ(note_of(R"(["1","b","c",null,"p"])"), (Note{"1", "b", "c", std::nullopt, "p"}));
  // Refused: four and six elements, a number as the id or as a time, and scalar values.
  for (const char* refused :
       {R"(["1","b","c",null])", R"(["1","b","c",null,null,null])", R"([1,"b","c",null,null])",
        R"(["1","b","c",5,null])", R"("x")", "1", "null", "true"})
    EXPECT_FALSE(note_of(refused)) << refused;

  simdjson::dom::array data;
  ASSERT_FALSE(parser
                   .parse(std::string(R"([
    {"id":"1","book_name":"b","content":"c"},
    {"id":2,"book_name":"b","content":"c"},
    {"id":null,"book_name":"b","content":"c"},
    {"id":"3","book_name":"b"},
    {"id":"4","book_name":"b","content":"c","processed_at":7},
    "x", 5, null, [],
    ["5","b","c",null,null],
    {"id":"6","book_name":"b","content":"c","created_at":"t","processed_at":"p"}
  ])"))
                   .get(data));
  std::vector<std::string> ids;
  for (const Note& read : notes_from_data_array(data)) ids.push_back(read.id);
  // Dropped: a numeric or null id, missing content, a numeric processed_at, and elements that are
  // neither objects nor five-element arrays. The array form and text times are kept.
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "5", "6"}));
}

// These values include a repeated key, the largest unsigned 64-bit integer, -0, 1e300, control
// characters and non-ASCII text.
TEST(DebugNotation, IsTheSameFromBothReaders) {
  const char* values[] = {
      R"({"data":[],"code":0})",
      R"({"b":1,"a":[null,true,false,-3,1.5,0.0,-0,1e300,18446744073709551615],"b":"last"})",
      R"("tab\tquote\"back\\slash\u0001\u007f 中文")",
      R"([{"z":{},"y":[[]]}])",
  };
  simdjson::dom::parser parser;
  for (const char* text : values) {
    std::string from_simdjson;
    simdjson::dom::element element;
    ASSERT_FALSE(parser.parse(std::string(text)).get(element));
    append_debug_notation(from_simdjson, element);
    EXPECT_EQ(from_simdjson, debug_notation(nlohmann::json::parse(text))) << text;
  }
  // Object members are printed in key order, so "code" comes before "data" whatever their order in
  // the text.
  EXPECT_EQ(debug_notation(nlohmann::json::parse(R"({"data":[],"code":0})")),
            R"(Object {"code": Number(0), "data": Array []})");
  EXPECT_EQ(debug_notation(nlohmann::json::parse(R"("a\tb\"c\\\u0001")")), R"(String("a\tb\"c\\\u{1}"))");
  EXPECT_EQ(debug_notation(nlohmann::json::parse("[1.5,-3,null,true]")),
            "Array [Number(1.5), Number(-3), Null, Bool(true)]");
}

// One escape near the start and one near the end of a long text. The output is the quote, "xxx",
// \", 994 x's (indices 4 to 997), \n, the last x, and the closing quote.
TEST(DebugNotation, EscapesInLongTexts) {
  std::string text(1000, 'x');
  text[3] = '"';
  text[998] = '\n';
  std::string out;
  append_debug_string(out, text);
  EXPECT_EQ(out, "\"xxx\\\"" + std::string(994, 'x') + "\\nx\"");
}

TEST(NotesAnswer, TellsTheLiteralZeroFromOtherZeros) {
  // The second argument is the zero-based position of a top-level member. The member holds a
  // literal zero only if its value text is exactly 0.
  EXPECT_TRUE(member_is_literal_zero(R"({"code":0})", 0));
  // Braces, an escaped quote inside a string and a nested array must not shift the count of
  // members: "code" is member 1 here.
  EXPECT_TRUE(member_is_literal_zero(R"( { "data" : [ {"a":"}\"]"} , [] ] , "code" :  0 } )", 1));
  EXPECT_FALSE(member_is_literal_zero(R"({"code":-0})", 0));
  EXPECT_FALSE(member_is_literal_zero(R"({"code":0.0})", 0));
  EXPECT_FALSE(member_is_literal_zero(R"({"code":0e0})", 0));
  // With a repeated key, each member is judged on its own: member 1 is the -0.
  EXPECT_FALSE(member_is_literal_zero(R"({"code":0,"code":-0})", 1));
  // The escaped backslash ends its string correctly, so member 2 is found as the second "code".
  EXPECT_TRUE(member_is_literal_zero(R"({"code":-0,"x":"\\","code":0})", 2));
}

// `levels` arrays and objects, the outermost an object holding the answer's members, the innermost
// holding `innermost`.
std::string answer_nested(int levels, std::string_view innermost) {
  // The outer object counts as one level, so levels - 1 brackets follow. For example, levels 3
  // with "1" gives "deep":[[1]], which is three levels deep.
  return R"({"code":0,"data":[{"id":"a","book_name":"b","content":"c"}],"deep":)" +
         std::string(levels - 1, '[') + std::string(innermost) + std::string(levels - 1, ']') + "}";
}

const std::string kNote = R"({"id":"a","book_name":"b","content":"c"})";

struct AnswerCase {
  std::string name;
  std::string text;
  // On failure this holds the expected prefix of the error text, not the whole text.
  Result<size_t> notes;  // the number of notes read, or the error text
};

class NotesAnswerReaders : public ::testing::TestWithParam<AnswerCase> {};

bool same_notes(const ReadNotes& a, const ReadNotes& b) {
  // Both the kept notes and the received count must agree.
  return a.notes == b.notes && a.received == b.received;
}

// The program's reader gives the expected result, and the oracle the same one.
TEST_P(NotesAnswerReaders, ReadEachAnswerAlike) {
  const AnswerCase& c = GetParam();
  Result<ReadNotes> read = read_notes_answer(c.text, nullptr);
  Result<ReadNotes> expected = oracle::read_notes_answer(c.text, nullptr);
  if (c.notes) {
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(expected) << "oracle: " << expected.error();
    EXPECT_EQ(read->notes.size(), *c.notes);
    EXPECT_TRUE(same_notes(*read, *expected));
  } else {
    ASSERT_FALSE(read);
    ASSERT_FALSE(expected) << "oracle";
    // Parse errors put the reader's own text after a fixed prefix, so only that prefix is
    // compared.
    EXPECT_TRUE(read.error().starts_with(c.notes.error())) << read.error();
    EXPECT_TRUE(expected.error().starts_with(c.notes.error())) << "oracle: " << expected.error();
  }
}

// At a depth of 128 an answer is read, and at 129 it is refused. An object or an empty array
// counts as a level: 127 plus {"a":1} is 128, and 128 plus {} is 129. An integer too large for 64
// bits is read, but it is not a text id and not a literal zero. Leading zeros, a number glued to a
// literal, 1e400 and a NUL after the value all fail to parse.
INSTANTIATE_TEST_SUITE_P(
    Table, NotesAnswerReaders,
    ::testing::Values(
        AnswerCase{"Depth128WithAValueInside", answer_nested(128, "1"), 1},
        AnswerCase{"Depth128WithAnObjectInside", answer_nested(127, R"({"a":1})"), 1},
        AnswerCase{"Depth128Empty", answer_nested(128, ""), 1},
        AnswerCase{"Depth129WithAValueInside", answer_nested(129, "1"),
                   fail("解析响应失败: nesting deeper than 128 levels")},
        AnswerCase{"Depth129Empty", answer_nested(129, ""),
                   fail("解析响应失败: nesting deeper than 128 levels")},
        AnswerCase{"Depth129AnEmptyObject", answer_nested(128, "{}"),
                   fail("解析响应失败: nesting deeper than 128 levels")},
        AnswerCase{"BigIntegersBesideTheNotes",
                   R"({"code":0,"total":123456789012345678901234567890,"data":[)" + kNote +
                       R"(,{"id":"b","book_name":"b","content":"c","size":-99999999999999999999}]})",
                   2},
        AnswerCase{
            "BigIntegerAsTheId",
            R"({"code":0,"data":[{"id":18446744073709551616,"book_name":"b","content":"c"},)" + kNote + "]}",
            1},
        AnswerCase{"BigIntegerCodeIsNoZero",
                   R"({"code":100000000000000000000,"message":"拒绝","data":[)" + kNote + "]}", fail("拒绝")},
        AnswerCase{"LargestUnsignedStaysFast",
                   R"({"code":0,"n":18446744073709551615,"data":[)" + kNote + "]}", 1},
        AnswerCase{
            "BigIntegersInTextsStayTexts",
            R"({"code":0,"data":[{"id":"123456789012345678901234567890","book_name":"\"-99999999999999999999",)"
            R"("content":"\\"},{"id":"x","book_name":"b","content":"c","n":[1,-123456789012345678901]}]})",
            2},
        AnswerCase{"BigIntegerWithALeadingZero", R"({"code":0,"n":0123456789012345678901234})",
                   fail("解析响应失败: ")},
        AnswerCase{"BigIntegerNextToALiteral", R"({"code":0,"n":[true123456789012345678901234]})",
                   fail("解析响应失败: ")},
        AnswerCase{"NumberBeyondTheFloatingRange", R"({"code":0,"n":1e400})", fail("解析响应失败: ")},
        AnswerCase{"BadNumber", R"({"code":0,"n":01})", fail("解析响应失败: ")},
        AnswerCase{"NulAfterTheAnswer", std::string("{\"code\":0}\0x", 12), fail("解析响应失败: ")}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace memoquill::service
