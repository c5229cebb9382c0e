/*
 * Tests the diagnostics helpers. debug_optional renders an optional string as None or Some("…")
 * with escapes. log_line writes each line whole even when threads race. names_the_file_of matches
 * a "device:inode" text against an open descriptor. utf8_prefix and bounded_line cut lines on
 * character boundaries behind a size marker. trim_white_space and is_blank follow Unicode white
 * space. Logging is observed through StderrCapture.
 */
#include "notes/diagnostics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#include <vector>

#include "notes/unicode_text.h"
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
  test_support::StderrCapture err;
  std::vector<std::thread> threads;
  const std::string long_part(3000, 'x');
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Each line is "thread N: ", 3000 x's and " end", 3014 bytes in all, large enough that a
      // line written in pieces could be split by another thread's output.
      for (int i = 0; i < 200; ++i) log_line({"thread ", std::to_string(t), ": ", long_part, " end"});
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(err.finish());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(line.starts_with("thread ")) << line.substr(0, 40);
    ASSERT_TRUE(line.ends_with(long_part + " end")) << line.substr(0, 40);
    // Checking the start, the end and the exact length of every line proves that no line was cut
    // or mixed with another.
    ASSERT_EQ(line.size(), std::string("thread 0: ").size() + long_part.size() + 4);
  }
  EXPECT_EQ(count, 8 * 200);
}

TEST(JournalStream, NamesTheFileOnlyByItsExactDeviceAndInode) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  struct stat socket_file, null_file;
  ASSERT_EQ(fstat(ends[1], &socket_file), 0);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(fstat(null, &null_file), 0);
  const std::string device = std::to_string(socket_file.st_dev), inode = std::to_string(socket_file.st_ino);

  // Only the exact decimal "st_dev:st_ino" of the descriptor's own file matches.
  EXPECT_TRUE(names_the_file_of(device + ":" + inode, ends[1]));
  // Rejected texts include another file, an inode or device off by one, missing parts, extra
  // colons or spaces, signs, hex, and a number too large for the type.
  for (const std::string& other : {
           std::to_string(null_file.st_dev) + ":" + std::to_string(null_file.st_ino),  // another file
           device + ":" + std::to_string(socket_file.st_ino + 1),
           std::to_string(socket_file.st_dev + 1) + ":" + inode,
           std::string(),
           device,
           device + ":",
           ":" + inode,
           device + ":" + inode + ":",
           device + ":" + inode + " ",
           " " + device + ":" + inode,
           "+" + device + ":" + inode,
           device + ":-" + inode,
           device + ":0x1",
           "99999999999999999999999:" + inode,
       })
    EXPECT_FALSE(names_the_file_of(other, ends[1])) << other;
  // The two ends of a socketpair are different files, so the inode taken from ends[1] must not
  // match ends[0].
  EXPECT_FALSE(names_the_file_of(device + ":" + inode, ends[0]));  // the socket's other end
  EXPECT_FALSE(names_the_file_of(device + ":" + inode, -1));
  close(null);
  close(ends[0]);
  close(ends[1]);
}

TEST(BoundedLine, CutsOnACharacterBoundaryWithTheFullSize) {
  EXPECT_EQ(utf8_prefix("abc", 5), "abc");
  EXPECT_EQ(utf8_prefix("abc", 2), "ab");
  EXPECT_EQ(utf8_prefix("中文", 6), "中文");
  // "中文" is 6 bytes. A limit of 5 or 4 falls inside 文, so the prefix stops after 中 at 3 bytes; a
  // limit of 2 falls inside 中 and gives "".
  EXPECT_EQ(utf8_prefix("中文", 5), "中");
  EXPECT_EQ(utf8_prefix("中文", 3), "中");
  EXPECT_EQ(utf8_prefix("中文", 2), "");
  EXPECT_EQ(utf8_prefix("a😀", 4), "a");
  EXPECT_EQ(utf8_prefix("\x80\x80\x80\x80\x80", 4), "\x80");  // no character: at most three steps back

  const std::string marker = "… [cut from 40 bytes]";
  const size_t m = marker.size();
  const std::string chinese = "ab中文字" + std::string(30, 'x');  // 中 at bytes 2-4, 文 5-7, 字 8-10
  struct Case {
    std::string head;
    size_t full_size, bound;
    std::string line;
  };
  // When full_size fits within bound, the head comes back whole with a line feed. Otherwise the
  // head is cut to bound minus the marker's size and the marker is appended. For example, bound
  // m+4 keeps "ab", because byte 4 is inside 中, and m+7 keeps "ab中" because 文 ends at byte 8. A
  // bound of 10, below m, keeps only the marker.
  for (const Case& c : std::initializer_list<Case>{
           {"short", 5, 30, "short\n"},
           {std::string(30, 'x'), 30, 30, std::string(30, 'x') + "\n"},
           {std::string(31, 'x'), 40, m + 7, std::string(7, 'x') + marker + "\n"},
           {chinese, 40, m + 4, "ab" + marker + "\n"},
           {chinese, 40, m + 7, "ab中" + marker + "\n"},
           {chinese, 40, m + 8, "ab中文" + marker + "\n"},
           {std::string(31, 'x'), 40, 10, marker + "\n"},  // a bound below the marker keeps the marker
       }) {
    EXPECT_EQ(bounded_line(c.head, c.full_size, c.bound), c.line) << c.head << " " << c.bound;
  }
}

TEST(TrimWhiteSpace, UsesTheWhiteSpaceProperty) {
  EXPECT_EQ(trim_white_space(" \t\n\x0b\x0c\r\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000"
                             "a b\u3000\n"),
            "a b");
  // Zero width space and the byte-order mark lack the White_Space property, so they stay.
  EXPECT_EQ(trim_white_space("\u200b\ufeff"), "\u200b\ufeff");  // zero width space, byte-order mark
  EXPECT_EQ(trim_white_space("\xff \xff"), "\xff \xff");        // broken bytes are not white space
  // A truncated three-byte sequence is not white space and is kept, while the leading ASCII space
  // is still trimmed.
  EXPECT_EQ(trim_white_space(" \xe3\x80"), "\xe3\x80");         // nor is a cut sequence
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("\u3000 "));
  // The dot is not white space, so the text is not blank even with spaces around it.
  EXPECT_FALSE(is_blank(" . "));
}

}  // namespace
}  // namespace memoquill
