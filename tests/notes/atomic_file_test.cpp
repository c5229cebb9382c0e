/*
 * Tests replace_file, which swaps a file's contents for new bytes. The checks cover the exact
 * bytes written, the permissions of a new file, error texts when it fails, and which stale
 * temporaries in the folder it removes. Each test works in its own TempDir and checks the folder's
 * full listing, so any leftover temporary shows up.
 */
#include "notes/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "notes/unique_fd.h"
#include "support/temp_dir.h"

namespace memoquill {
namespace {

namespace fs = std::filesystem;
using test_support::folder_entries;
using test_support::read_file;

class ReplaceFileTest : public ::testing::Test {
 protected:
  test_support::TempDir temp_;
};

TEST_F(ReplaceFileTest, CreatesThenReplacesWithExactlyTheBytes) {
  fs::path path = temp_.path() / "f.txt";
  // The explicit length keeps the embedded NUL and the byte after it, so the whole 7 bytes must
  // round-trip.
  ASSERT_TRUE(replace_file(path, std::string("first\0x", 7)));
  EXPECT_EQ(read_file(path), std::string("first\0x", 7));
  // Replacing with empty content must leave an empty file, not remove it.
  ASSERT_TRUE(replace_file(path, ""));
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{"f.txt"});
}

TEST_F(ReplaceFileTest, ANewFileGetsTheUsualPermissions) {
  // Under umask 022, the expected mode 0644 is 0666 with the group and other write bits masked
  // off. The old mask is restored right after the call.
  mode_t mask = ::umask(022);
  ASSERT_TRUE(replace_file(temp_.path() / "new", "x"));
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat((temp_.path() / "new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ReplaceFileTest, FailuresLeaveNoTemporaryFile) {
  fs::create_directories(temp_.path() / "a folder");
  auto onto_folder = replace_file(temp_.path() / "a folder", "x");
  ASSERT_FALSE(onto_folder);
  // The error is the system's message text alone, without the path.
  EXPECT_EQ(onto_folder.error(), "Is a directory");
  EXPECT_TRUE(fs::is_empty(temp_.path() / "a folder"));
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{"a folder"});

  EXPECT_EQ(replace_file(temp_.path() / "missing" / "f", "x").error(), "No such file or directory");
}

// A kill between naming a temporary and renaming it (or, where the folder takes no unnamed files,
// while writing it) leaves it: the next replacement in its folder removes it, and nothing else: no
// other name, nothing but a regular file, no temporary that a live writer holds.
TEST_F(ReplaceFileTest, StaleTemporariesGoAtTheNextReplacementInTheirFolder) {
  const fs::path& folder = temp_.path();
  // The stale name is a dot, "memoquill-", 16 lowercase hex digits and ".tmp". Each kept name
  // breaks that pattern one way: uppercase hex, 15 digits, a trailing "~", no leading dot, or
  // ".md".
  const std::string stale = ".memoquill-0123456789abcdef.tmp", live = ".memoquill-3333333333333333.tmp";
  test_support::write_file(folder / stale, "a copy of a book");
  const std::vector<std::string> kept_names = {
      ".memoquill-0123456789ABCDEF.tmp", ".memoquill-0123456789abcde.tmp", ".memoquill-0123456789abcdef.tmp~",
      "memoquill-0123456789abcdef.tmp", ".memoquill-0123456789abcdef.md"};
  for (const std::string& name : kept_names) test_support::write_file(folder / name, "the user's");
  fs::create_directory(folder / ".memoquill-1111111111111111.tmp");
  fs::create_symlink("f.txt", folder / ".memoquill-2222222222222222.tmp");
  test_support::write_file(folder / live, "being written");
  // An exclusive flock marks this temporary as held by a live writer, so the first replacement
  // must leave it.
  UniqueFd writer(::open((folder / live).c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);

  ASSERT_TRUE(replace_file(folder / "f.txt", "new"));
  std::vector<std::string> expected = kept_names;
  expected.insert(expected.end(),
                  {".memoquill-1111111111111111.tmp", ".memoquill-2222222222222222.tmp", live, "f.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_entries(folder), expected);

  // Closing the descriptor releases the lock, so the next replacement removes the temporary.
  writer.reset();  // the writer was killed
  ASSERT_TRUE(replace_file(folder / "f.txt", "newer"));
  std::erase(expected, live);
  EXPECT_EQ(folder_entries(folder), expected);
  EXPECT_EQ(read_file(folder / "f.txt"), "newer");
}

}  // namespace
}  // namespace memoquill
