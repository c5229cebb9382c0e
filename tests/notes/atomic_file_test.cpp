#include "notes/atomic_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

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
  ASSERT_TRUE(replace_file(path, std::string("first\0x", 7)));
  EXPECT_EQ(read_file(path), std::string("first\0x", 7));
  ASSERT_TRUE(replace_file(path, ""));
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{"f.txt"});
}

TEST_F(ReplaceFileTest, ANewFileGetsTheUsualPermissions) {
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
  EXPECT_EQ(onto_folder.error(), "Is a directory");
  EXPECT_TRUE(fs::is_empty(temp_.path() / "a folder"));
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{"a folder"});

  EXPECT_EQ(replace_file(temp_.path() / "missing" / "f", "x").error(), "No such file or directory");
}

}  // namespace
}  // namespace memoquill
