// The simdjson reader of the notes answer keeps the rules of the nlohmann-json reader of the
// records: the same notes from the same elements, the same debug notation.
#include <gtest/gtest.h>

#include <simdjson.h>

#include "notes/records.h"
#include "notes/service/debug_notation.h"
#include "notes/service/notes_answer.h"
#include "notes/service/reference_notes_answer.h"
#include "notes/service/simdjson_notes.h"

namespace memoquill::service {
namespace {

// The oracle: the accepted elements of a data array in their order, read over nlohmann-json's tree.
std::vector<Note> notes_read_by_nlohmann(const char* data_array) {
  std::vector<Note> notes;
  for (const nlohmann::json& element : nlohmann::json::parse(data_array)) {
    if (auto note = note_from_json_value(element)) notes.push_back(std::move(*note));
  }
  return notes;
}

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
    auto expected = notes_read_by_nlohmann(text);
    simdjson::dom::array array;
    ASSERT_FALSE(parser.parse(std::string(text)).get(array)) << text;
    EXPECT_EQ(notes_from_simdjson_array(array), expected) << text;

    // Skipped notes are left out but still counted as received.
    ReadNotes read = notes_from_simdjson_array(array, [](std::string_view id) { return id == "a"; });
    std::erase_if(expected, [](const Note& note) { return note.id == "a"; });
    EXPECT_EQ(read.notes, expected) << text;
    EXPECT_EQ(read.received, notes_from_simdjson_array(array).size()) << text;
  }
}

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
  EXPECT_EQ(debug_notation(nlohmann::json::parse(R"({"data":[],"code":0})")),
            R"(Object {"code": Number(0), "data": Array []})");
  EXPECT_EQ(debug_notation(nlohmann::json::parse(R"("a\tb\"c\\\u0001")")), R"(String("a\tb\"c\\\u{1}"))");
  EXPECT_EQ(debug_notation(nlohmann::json::parse("[1.5,-3,null,true]")),
            "Array [Number(1.5), Number(-3), Null, Bool(true)]");
}

TEST(DebugNotation, EscapesInLongTexts) {
  std::string text(1000, 'x');
  text[3] = '"';
  text[998] = '\n';
  std::string out;
  append_debug_string(out, text);
  EXPECT_EQ(out, "\"xxx\\\"" + std::string(994, 'x') + "\\nx\"");
}

TEST(NotesAnswer, TellsTheLiteralZeroFromOtherZeros) {
  EXPECT_TRUE(member_is_literal_zero(R"({"code":0})", 0));
  EXPECT_TRUE(member_is_literal_zero(R"( { "data" : [ {"a":"}\"]"} , [] ] , "code" :  0 } )", 1));
  EXPECT_FALSE(member_is_literal_zero(R"({"code":-0})", 0));
  EXPECT_FALSE(member_is_literal_zero(R"({"code":0.0})", 0));
  EXPECT_FALSE(member_is_literal_zero(R"({"code":0e0})", 0));
  EXPECT_FALSE(member_is_literal_zero(R"({"code":0,"code":-0})", 1));
  EXPECT_TRUE(member_is_literal_zero(R"({"code":-0,"x":"\\","code":0})", 2));
}

// `levels` arrays and objects, the outermost an object holding the answer's members, the innermost
// holding `innermost`.
std::string answer_nested(int levels, std::string_view innermost) {
  return R"({"code":0,"data":[{"id":"a","book_name":"b","content":"c"}],"deep":)" +
         std::string(levels - 1, '[') + std::string(innermost) + std::string(levels - 1, ']') + "}";
}

const std::string kNote = R"({"id":"a","book_name":"b","content":"c"})";

struct AnswerCase {
  std::string name;
  std::string text;
  Result<size_t> notes;  // the number of notes read, or the error text
};

class NotesAnswerReaders : public ::testing::TestWithParam<AnswerCase> {};

// The fast reader and the reference reader give the same result for each answer.
TEST_P(NotesAnswerReaders, ReadEachAnswerAlike) {
  const AnswerCase& c = GetParam();
  for (bool fast : {true, false}) {
    Result<ReadNotes> read =
        fast ? read_notes_answer(c.text, nullptr) : read_notes_answer_reference(c.text, nullptr);
    if (c.notes) {
      ASSERT_TRUE(read) << (fast ? "fast: " : "reference: ") << read.error();
      EXPECT_EQ(read->notes.size(), *c.notes) << (fast ? "fast" : "reference");
    } else {
      ASSERT_FALSE(read) << (fast ? "fast" : "reference");
      EXPECT_TRUE(read.error().starts_with(c.notes.error()))
          << (fast ? "fast: " : "reference: ") << read.error();
    }
  }
}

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
        AnswerCase{"NumberBeyondTheFloatingRange", R"({"code":0,"n":1e400})", fail("解析响应失败: ")},
        AnswerCase{"BadNumber", R"({"code":0,"n":01})", fail("解析响应失败: ")},
        AnswerCase{"NulAfterTheAnswer", std::string("{\"code\":0}\0x", 12), fail("解析响应失败: ")}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace memoquill::service
