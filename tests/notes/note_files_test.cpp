/*
 * Tests how notes turn into per-book Markdown files. append_note_block writes a block with a date
 * stamp, sanitize_file_name turns a book name into a file name, and filter_unsynced_notes drops
 * ids already synced. save_notes_to_local groups the remaining notes by sanitized book name into
 * "<name>.md" and appends to any existing file. It logs each step to stderr and returns the saved
 * notes and ids or a failure text. The save tests check the log, the file bytes, and that failures
 * leave files as they were and create no stray entries.
 */
#include "notes/note_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;

// The default created_at has a fraction, so most blocks carry the stamp "20240115_083045".
Note note(std::string id, std::string book, std::string content,
          std::optional<std::string> created_at = "2024-01-15T08:30:45.123Z") {
  return Note{std::move(id), std::move(book), std::move(content), std::move(created_at), "p"};
}

// The exact text each note adds to its file: a separator line, the date line, a blank line, then
// the content and a line feed.
std::string block(std::string_view stamp, std::string_view content) {
  return "\n---\n日期: " + std::string(stamp) + "\n\n" + std::string(content) + "\n";
}

struct StampCase {
  std::string name;
  std::optional<std::string> created_at;
  std::string date_line;
};

class DateStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(DateStamp, Table) {
  std::string text;
  append_note_block(text, Note{"i", "b", "", GetParam().created_at, std::nullopt});
  // Empty content still leaves the blank line and the final line feed, so the block ends in three
  // line feeds.
  EXPECT_EQ(text, "\n---\n" + GetParam().date_line + "\n\n\n");
}

// The date loses its dashes and the time its colons, joined by "_" at the first T. A fraction
// drops the rest, including "Z", while a bare "Z" or an offset is kept, as in "+08:00" becoming
// "+0800". With no T, the whole text is kept, dashes removed, and "_" goes at the end. An empty or
// absent stamp gives "_".
INSTANTIATE_TEST_SUITE_P(
    Table, DateStamp,
    ::testing::Values(StampCase{"Fraction", "2024-01-15T08:30:45.123Z", "日期: 20240115_083045"},
                      StampCase{"Utc", "2024-01-15T08:30:45Z", "日期: 20240115_083045Z"},
                      StampCase{"PlusOffset", "2024-01-15T08:30:45+08:00", "日期: 20240115_083045+0800"},
                      StampCase{"MinusOffset", "2024-01-15T08:30:45-05:00", "日期: 20240115_083045-0500"},
                      StampCase{"SecondT", "2024-01-15T08:30:45T99", "日期: 20240115_083045"},
                      StampCase{"DateOnly", "2024-01-15", "日期: 20240115_"},
                      StampCase{"SpaceForT", "2024-01-15 08:30:45", "日期: 20240115 08:30:45_"},
                      StampCase{"LowerCaseT", "2024-01-15t08:30", "日期: 20240115t08:30_"},
                      StampCase{"OnlyT", "T", "日期: _"}, StampCase{"Empty", "", "日期: _"},
                      StampCase{"Absent", std::nullopt, "日期: _"}),
    [](const auto& info) { return info.param.name; });

TEST(SanitizeFileName, ReplacesTheNineCharactersAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(a"b*c/d:e<f>g?h\i|j)", "a_b_c_d_e_f_g_h_i_j"},
      {"", ""},
      {"..", ".."},
      {" 书名. \t\x01", " 书名. \t\x01"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"C:\\Windows", "C__Windows"},
  };
  for (const auto& [book, name] : cases) EXPECT_EQ(sanitize_file_name(book), name) << book;
}

TEST(FilterUnsyncedNotes, KeepsNewNotesInOrderIncludingRepeats) {
  std::vector<Note> notes{note("1", "b", "x"), note("2", "b", "x"), note("3", "b", "x"), note("3", "b", "y")};
  // Unknown ids in the synced set ("A") are ignored. Both notes with id "3" are kept, in input
  // order.
  auto kept = filter_unsynced_notes(notes, {"2", "A"});
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].id, "1");
  EXPECT_EQ(kept[1].id, "3");
  EXPECT_EQ(kept[2].content, "y");
  EXPECT_EQ(filter_unsynced_notes(notes, {}).size(), 4u);
  EXPECT_TRUE(filter_unsynced_notes(notes, {"1", "2", "3"}).empty());
}

// The notes folder is one level below notes_dir(), so that a save creates both.
class SaveNotesTest : public AppFilesTest {
 protected:
  fs::path folder() const { return notes_dir() / "deeper"; }
};

TEST_F(SaveNotesTest, NothingNewTouchesNothing) {
  fs::create_directories(folder());
  write_file(folder() / "书.md", "old");
  // Modification time and inode are recorded to prove the file was neither rewritten nor replaced.
  struct stat before {};
  ::stat((folder() / "书.md").c_str(), &before);
  StderrCapture err;
  auto saved = save_notes_to_local({note("1", "书", "x"), note("2", "书", "y")}, folder(), {"1", "2"});
  EXPECT_EQ(err.finish(),
            "save_notes_to_local: 服务端返回 2 条笔记, 已同步 2 条\nsave_notes_to_local: 没有新笔记, 跳过\n");
  ASSERT_FALSE(saved.failure);
  EXPECT_TRUE(saved.notes.empty());
  EXPECT_TRUE(saved.ids.empty());
  struct stat after {};
  ::stat((folder() / "书.md").c_str(), &after);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"书.md"});
}

TEST_F(SaveNotesTest, AnEmptyAnswerCreatesNoFolder) {
  StderrCapture err;
  // With no notes at all, not even notes_dir() is created.
  auto saved = save_notes_to_local({}, folder(), {"a"});
  EXPECT_EQ(err.finish(),
            "save_notes_to_local: 服务端返回 0 条笔记, 已同步 1 条\nsave_notes_to_local: 没有新笔记, 跳过\n");
  ASSERT_FALSE(saved.failure);
  EXPECT_FALSE(fs::exists(notes_dir()));
}

TEST_F(SaveNotesTest, ThreeNotesOfOneBookGoToOneNewFileWithEveryDiagnostic) {
  StderrCapture err;
  // The second note has no created_at, so its block carries "_" as its stamp.
  auto saved = save_notes_to_local(
      {note("1", "书/名", "第一"), note("2", "书/名", "", std::nullopt), note("3", "书/名", "三\n")},
      folder(), {});
  std::string lines = err.finish();
  ASSERT_FALSE(saved.failure) << saved.failure.value_or("");
  fs::path path = folder() / "书_名.md";
  std::string expected = block("20240115_083045", "第一") + block("_", "") + block("20240115_083045", "三\n");
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(saved.ids, (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_EQ(saved.notes.size(), 3u);
  EXPECT_EQ(saved.notes[1], note("2", "书/名", "", std::nullopt));
  std::string log = "save_notes_to_local: ";
  // content_length counts bytes, not characters: "第一" is 6 and "三\n" is 4. The log lists every new
  // note, then the file path, each appended note, the final length and the success line.
  EXPECT_EQ(lines, log + "服务端返回 3 条笔记, 已同步 0 条\n" + log + "有 3 条新笔记需要保存\n" + log +
                       "新笔记 - id: 1, book_name: 书/名, content_length: 6\n" + log +
                       "新笔记 - id: 2, book_name: 书/名, content_length: 0\n" + log +
                       "新笔记 - id: 3, book_name: 书/名, content_length: 4\n" + log +
                       "准备写入文件: " + path.string() + "\n" + log + "添加笔记内容 id=1, 长度: 6\n" + log +
                       "添加笔记内容 id=2, 长度: 0\n" + log + "添加笔记内容 id=3, 长度: 4\n" + log +
                       "最终文件内容总长度: " + std::to_string(expected.size()) + "\n" + log +
                       "文件写入成功: " + path.string() + "\n" + log + "完成,共保存 3 条新笔记\n");
}

TEST_F(SaveNotesTest, AppendsToAnExistingFileAndSaysHowLongItWas) {
  fs::create_directories(folder());
  write_file(folder() / "b.md", "no final line feed");
  StderrCapture err;
  auto saved = save_notes_to_local({note("1", "b", "new")}, folder(), {});
  ASSERT_FALSE(saved.failure);
  // The logged length is the existing file's size in bytes, 18 here.
  EXPECT_NE(err.finish().find("save_notes_to_local: 文件已存在,当前内容长度: 18\n"), std::string::npos);
  // The new block is appended directly, with no line feed added after text that lacks one.
  EXPECT_EQ(read_file(folder() / "b.md"), "no final line feed" + block("20240115_083045", "new"));
}

TEST_F(SaveNotesTest, TwoBooksAreListedFileByFile) {
  StderrCapture quiet;
  auto saved = save_notes_to_local(
      {note("a1", "A", "1"), note("b1", "B", "2"), note("a2", "A", "3"), note("x", "A", "old")}, folder(),
      {"x"});
  ASSERT_FALSE(saved.failure);
  EXPECT_EQ(read_file(folder() / "A.md"), block("20240115_083045", "1") + block("20240115_083045", "3"));
  EXPECT_EQ(read_file(folder() / "B.md"), block("20240115_083045", "2"));
  std::vector<std::string> a_first{"a1", "a2", "b1"}, b_first{"b1", "a1", "a2"};
  // The order of the two files is not fixed, but within a file notes keep input order, and the
  // note already synced ("x") is skipped.
  EXPECT_TRUE(saved.ids == a_first || saved.ids == b_first);
  ASSERT_EQ(saved.notes.size(), 3u);
  // saved.notes and saved.ids stay parallel, index by index.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(saved.notes[i].id, saved.ids[i]);
}

TEST_F(SaveNotesTest, BookNamesThatShareAFileBothLand) {
  StderrCapture quiet;
  // "a/b" and "a:b" both sanitize to "a_b", so both groups go into one file, in either order.
  auto saved = save_notes_to_local(
      {note("1", "a/b", "one"), note("2", "a:b", "two"), note("3", "a/b", "three")}, folder(), {});
  ASSERT_FALSE(saved.failure);
  std::string slash = block("20240115_083045", "one") + block("20240115_083045", "three");
  std::string colon = block("20240115_083045", "two");
  std::string text = read_file(folder() / "a_b.md");
  EXPECT_TRUE(text == slash + colon || text == colon + slash) << text;
  EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"a_b.md"});
}

TEST_F(SaveNotesTest, EmptyBookNameAndRepeatedIds) {
  StderrCapture quiet;
  // An empty book name gives the file ".md", and a repeated id is saved twice.
  auto saved = save_notes_to_local({note("1", "", "x"), note("1", "", "y")}, folder(), {});
  ASSERT_FALSE(saved.failure);
  EXPECT_EQ(saved.ids, (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(read_file(folder() / ".md"), block("20240115_083045", "x") + block("20240115_083045", "y"));
}

TEST_F(SaveNotesTest, ANulInABookNameNeverReachesAnotherFile) {
  fs::create_directories(folder());
  write_file(folder() / "todo.txt", "mine");
  StderrCapture quiet;
  auto saved = save_notes_to_local({note("1", std::string("todo.txt\0x", 10), "x")}, folder(), {});
  ASSERT_TRUE(saved.failure);
  EXPECT_TRUE(saved.failure->starts_with("写入文件失败: ")) << *saved.failure;
  EXPECT_EQ(read_file(folder() / "todo.txt"), "mine");
  EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"todo.txt"});
}

TEST_F(SaveNotesTest, AFolderThatCannotBeCreated) {
  // notes_dir() is made a regular file, so the folder below it cannot be created.
  write_file(notes_dir(), "a file");
  StderrCapture quiet;
  auto saved = save_notes_to_local({note("1", "b", "x")}, folder(), {});
  ASSERT_TRUE(saved.failure);
  EXPECT_TRUE(saved.failure->starts_with("创建笔记目录失败: ")) << *saved.failure;
}

TEST_F(SaveNotesTest, AnUnreadableFileStopsTheSaveAndStaysAsItWas) {
  fs::create_directories(folder());
  // These bytes are not valid UTF-8, so reading the existing file fails and nothing is written.
  write_file(folder() / "b.md", "bad \xC0\xAF bytes");
  StderrCapture err;
  auto saved = save_notes_to_local({note("1", "b", "x")}, folder(), {});
  std::string lines = err.finish();
  ASSERT_TRUE(saved.failure);
  EXPECT_TRUE(saved.failure->starts_with("读取文件失败: ")) << *saved.failure;
  EXPECT_EQ(read_file(folder() / "b.md"), "bad \xC0\xAF bytes");
  // The completion line must not be logged after a read failure.
  EXPECT_EQ(lines.find("完成"), std::string::npos);

  // A folder named like a note file also fails at the read step.
  fs::create_directories(folder() / "dir.md");
  EXPECT_TRUE(save_notes_to_local({note("1", "dir", "x")}, folder(), {})
                  .failure.value()
                  .starts_with("读取文件失败: "));
}

TEST_F(SaveNotesTest, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  fs::create_directories(folder());
  std::string old_text(200, 'o');
  write_file(folder() / "b.md", old_text);
  StderrCapture quiet;
  SavedNotes saved;
  {
    // The file size limit applies only inside this block. The 200 old bytes plus the new block
    // exceed 250, so the write fails partway.
    FileSizeLimit disk_full(250);
    saved = save_notes_to_local({note("1", "b", std::string(100, 'n'))}, folder(), {});
  }
  ASSERT_TRUE(saved.failure);
  EXPECT_EQ(*saved.failure, "写入文件失败: File too large");
  // The old contents survive whole, and the listing shows no temporary left behind.
  EXPECT_EQ(read_file(folder() / "b.md"), old_text);
  EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"b.md"});
}

TEST_F(SaveNotesTest, ANoteFileKeepsItsPermissionsAndALinkIsFollowed) {
  fs::create_directories(folder());
  write_file(temp().path() / "real.md", "linked\n");
  // The target is given mode 0640, so the test can check that the save keeps it.
  fs::permissions(temp().path() / "real.md",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(temp().path() / "real.md", folder() / "b.md");
  StderrCapture quiet;
  ASSERT_FALSE(save_notes_to_local({note("1", "b", "x")}, folder(), {}).failure);
  // The save writes through the link to its target and leaves the link itself in place, target
  // permissions unchanged.
  EXPECT_TRUE(fs::is_symlink(folder() / "b.md"));
  EXPECT_EQ(read_file(temp().path() / "real.md"), "linked\n" + block("20240115_083045", "x"));
  EXPECT_EQ(fs::status(temp().path() / "real.md").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SaveNotesTest, AFolderTextEndingInASlashJoinsWithOneSlash) {
  StderrCapture err;
  // A folder ending in "/" must still give a path with a single slash before the file name in the
  // log.
  ASSERT_FALSE(save_notes_to_local({note("1", "b", "x")}, folder().string() + "/", {}).failure);
  EXPECT_NE(err.finish().find("准备写入文件: " + folder().string() + "/b.md\n"), std::string::npos);
}

}  // namespace
}  // namespace memoquill::test_support
