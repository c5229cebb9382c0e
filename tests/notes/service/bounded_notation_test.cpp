// The debug notation rendered only to a bound, and its size counted without rendering it.
#include <gtest/gtest.h>
#include <simdjson.h>

#include "notes/service/debug_notation.h"

namespace memoquill::service {
namespace {

// The inputs cover integers past int64 up to uint64's maximum, -0.0 and 1e300, escaped controls
// and non-ASCII text, a repeated key and an empty key, and a nested answer of notes.
const char* const kAnswers[] = {
    R"(null)",
    R"(-12345678901234567)",
    R"(18446744073709551615)",
    R"([1.5,-0.0,1e300,true,false,null])",
    R"("a\"b\\c\nd\re\tf\u0001\u001f\u007f 中文")",
    R"({"b":1,"a":[{}],"b":"last wins","":[]})",
    R"({"code":0,"message":"success","data":[{"id":"n-1","book_name":"三体","content":"弱小和无知\n不是生存的障碍"},)"
    R"({"id":"n-2","book_name":"书\"名","content":"\u0000\u0002x","created_at":null}]})",
};

// The element points into the parser's storage, so it is valid only until the next parse with the
// same parser. For that reason each use parses the text again, and a bad table entry throws so
// that it cannot pass unnoticed.
simdjson::dom::element parsed(simdjson::dom::parser& parser, const std::string& text) {
  simdjson::dom::element root;
  if (parser.parse(text).get(root)) throw std::runtime_error("not JSON: " + text);
  return root;
}

TEST(BoundedNotation, SizeIsTheRenderedSize) {
  simdjson::dom::parser parser;
  for (std::string text : kAnswers) {
    std::string whole;
    append_debug_notation(whole, parsed(parser, text));
    EXPECT_EQ(debug_notation_size(parsed(parser, text)), whole.size()) << text;
  }
}

TEST(BoundedNotation, StopsJustPastTheBoundWithTheStartOfTheWhole) {
  simdjson::dom::parser parser;
  for (std::string text : kAnswers) {
    std::string whole;
    append_debug_notation(whole, parsed(parser, text));
    for (size_t bound = 0; bound <= whole.size() + 1; ++bound) {
      // The bound counts from the start of `out`, not from what is appended, so the prefix "label:
      // " is added to every bound. The loop tries every bound from 0 to one past the whole
      // rendering.
      std::string label = "label: ";
      std::string out = label;
      append_debug_notation_until(out, parsed(parser, text), label.size() + bound);
      if (whole.size() <= bound) {
        EXPECT_EQ(out, label + whole) << text << " bound " << bound;
      } else {
        EXPECT_GT(out.size(), label.size() + bound) << text << " bound " << bound;
        EXPECT_LE(out.size(), label.size() + bound + 32) << text << " bound " << bound;
        EXPECT_TRUE((label + whole).starts_with(out)) << text << " bound " << bound;
      }
    }
  }
}

TEST(BoundedNotation, ALargeAnswerIsRenderedOnlyToTheBound) {
  // A text whose every character is escaped (five bytes each), then a megabyte.
  std::string text = R"({"data":[{"content":")";
  for (int i = 0; i < 1000; ++i) text += "\\u0001";
  text += R"("}],"more":")" + std::string(1 << 20, 'x') + "\"}";
  simdjson::dom::parser parser;
  std::string out;
  append_debug_notation_until(out, parsed(parser, text), 4096);
  EXPECT_GT(out.size(), 4096u);
  EXPECT_LE(out.size(), 4096u + 32);
  std::string whole;
  append_debug_notation(whole, parsed(parser, text));
  EXPECT_TRUE(whole.starts_with(out));
  EXPECT_EQ(debug_notation_size(parsed(parser, text)), whole.size());
}

}  // namespace
}  // namespace memoquill::service
