/*
 * Tests three text helpers. debug_optional renders an optional string as None or Some("...") with
 * escapes. log_line must write each line whole while many threads log at once. trim_white_space
 * and is_blank strip by the Unicode White_Space property and leave invalid UTF-8 untouched.
 */
#include "commands/diagnostics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "commands/unicode_text.h"
#include "support/temp_dir.h"

namespace memoquill {
namespace {

TEST(DebugOptional, NoneOrSomeWithBackslashEscapes) {
  EXPECT_EQ(debug_optional(std::nullopt), "None");
  EXPECT_EQ(debug_optional(""), "Some(\"\")");
  EXPECT_EQ(debug_optional("/home/u/笔记"), "Some(\"/home/u/笔记\")");
  EXPECT_EQ(debug_optional("a\"b\\c\nd\re\tf"), R"(Some("a\"b\\c\nd\re\tf"))");
  EXPECT_EQ(debug_optional(std::string("\x00\x01\x1b\x7f'", 5)), R"(Some("\0\u{1}\u{1b}\u{7f}'"))");
}

TEST(LogLine, LinesOfThreadsNeverInterleave) {
  testing::StderrCapture err;
  std::vector<std::thread> threads;
  const std::string long_part(3000, 'x');
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) log_line({"thread ", std::to_string(t), ": ", long_part, " end"});
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(err.finish());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(line.starts_with("thread ")) << line.substr(0, 40);
    ASSERT_TRUE(line.ends_with(long_part + " end")) << line.substr(0, 40);
    // Every line is "thread N: " (10 bytes for one digit), then 3000 x's, then " end", for 3014
    // bytes; 1600 such lines mean no line was split or merged.
    ASSERT_EQ(line.size(), std::string("thread 0: ").size() + long_part.size() + 4);
  }
  EXPECT_EQ(count, 8 * 200);
}

TEST(TrimWhiteSpace, UsesTheWhiteSpaceProperty) {
  EXPECT_EQ(trim_white_space(" \t\n\x0b\x0c\r\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000"
                             "a b\u3000\n"),
            "a b");
  EXPECT_EQ(trim_white_space("\u200b\ufeff"), "\u200b\ufeff");  // zero width space, byte-order mark
  EXPECT_EQ(trim_white_space("\xff \xff"), "\xff \xff");        // broken bytes are not white space
  EXPECT_EQ(trim_white_space(" \xe3\x80"), "\xe3\x80");         // nor is a cut sequence
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("\u3000 "));
  EXPECT_FALSE(is_blank(" . "));
}

}  // namespace
}  // namespace memoquill
