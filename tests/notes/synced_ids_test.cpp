/*
 * Tests the synced note id set and its files. collect_synced_ids splits text at line feeds, trims
 * Unicode white space from each line, skips blank lines and adds the rest to a set.
 * join_synced_ids writes one id per line, and fits_id_line tells which ids survive that round
 * trip. save_synced_ids puts ids that do not fit into synced_notes_extra.json beside
 * synced_notes.txt, and load_synced_ids reads both back into one set. A failed save must leave the
 * previous file whole.
 */
#include "notes/synced_ids.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;

// One table row: the case name used as the test name, the input text and the set it must produce.
struct CollectCase {
  std::string name;
  std::string text;
  SyncedIds ids;
};

class CollectSyncedIds : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectSyncedIds, Table) {
  SyncedIds ids;
  collect_synced_ids(GetParam().text, ids);
  EXPECT_EQ(ids, GetParam().ids);
}

// Lines end only at line feeds; a carriage return is trimmed as white space at either end of a
// line but kept inside one, as the lone carriage return case shows, while zero-width space, the
// byte-order mark and U+180E are not white space and stay part of the id.
INSTANTIATE_TEST_SUITE_P(
    Table, CollectSyncedIds,
    ::testing::Values(
        CollectCase{"Empty", "", {}}, CollectCase{"Mixed", "a\r\n  b \n\n\ta\n c", {"a", "b", "c"}},
        CollectCase{"OnlyBlankLines", "\n\n \r\n\r\r\n   \n", {}},
        CollectCase{"InnerSpacesStay", "a b\n", {"a b"}},
        CollectCase{"LastLineWithoutLineFeed", "x\ny", {"x", "y"}},
        CollectCase{"LoneCarriageReturnsAreWhiteSpace", "\ra\r\rb\r", {"a\r\rb"}},
        CollectCase{"UnicodeWhiteSpace",
                    "\u3000a\u00a0\n\u2028b\u2029\n\u0085c\u202f\n\u1680d\u205f\n\u2000e\u200a\n\x0b"
                    "f\x0c\n",
                    {"a", "b", "c", "d", "e", "f"}},
        CollectCase{
            "NotWhiteSpace", "\u200bz\u200b\n\ufeffy\n\u180ex\n", {"\u200bz\u200b", "\ufeffy", "\u180ex"}},
        CollectCase{"ByteOrderMarkStaysWithTheFirstId",
                    "\xEF\xBB\xBF"
                    "a\nb\n",
                    {"\xEF\xBB\xBF"
                     "a",
                     "b"}},
        CollectCase{"CaseMatters", "A\na\n", {"A", "a"}}),
    [](const auto& info) { return info.param.name; });

// A set has no fixed order, so either order of two ids is accepted; the round trip through
// collect_synced_ids must give back the same set.
TEST(JoinSyncedIds, EveryIdEndsInALineFeed) {
  EXPECT_EQ(join_synced_ids({}), "");
  std::string two = join_synced_ids({"a", "b"});
  EXPECT_TRUE(two == "a\nb\n" || two == "b\na\n") << two;
  SyncedIds round_trip;
  collect_synced_ids(join_synced_ids({"x", "笔记-1", "y z"}), round_trip);
  EXPECT_EQ(round_trip, (SyncedIds{"x", "笔记-1", "y z"}));
}

// An id fits only when it is non-empty, holds no line feed and has no white space at either end; a
// carriage return inside passes but a trailing one does not, because reading would trim it.
TEST(FitsIdLine, OnlyIdsThatALineGivesBack) {
  for (std::string_view id : {"a", "a b", "a\rb",
                              "\xEF\xBB\xBF"
                              "a",
                              "a\u200b", "笔记"}) {
    EXPECT_TRUE(fits_id_line(id)) << id;
    SyncedIds read;
    collect_synced_ids(std::string(id) + "\n", read);
    EXPECT_EQ(read, SyncedIds{std::string(id)});
  }
  for (std::string_view id : {"", " a", "a\t", "a\nb", "a\r\nb", "a\r", "\u3000a", "a\u00a0", "\n"})
    EXPECT_FALSE(fits_id_line(id)) << id;
}

class SyncedIdsStoreTest : public AppFilesTest {
 protected:
  fs::path ids_file() const { return config_dir() / "synced_notes.txt"; }
};

TEST_F(SyncedIdsStoreTest, NoFileIsAnEmptySetAndCreatesOnlyTheFolder) {
  auto ids = load_synced_ids(*app);
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_TRUE(ids->empty());
  EXPECT_TRUE(fs::is_directory(config_dir()));
  EXPECT_FALSE(fs::exists(ids_file()));
  EXPECT_EQ(*synced_ids_file_path(*app), ids_file());
}

TEST_F(SyncedIdsStoreTest, SaveThenLoadGivesTheSameSet) {
  SyncedIds ids{"1", "2", "长-id"};
  ASSERT_TRUE(save_synced_ids(*app, ids));
  EXPECT_EQ(*load_synced_ids(*app), ids);
  std::string text = read_file(ids_file());
  // Only the size is compared because line order follows the set's order; every id, the last
  // included, ends in a line feed.
  EXPECT_EQ(text.size(), std::string("1\n2\n长-id\n").size());
  EXPECT_EQ(text.back(), '\n');
  // Saving an empty set leaves an empty file rather than removing it.
  ASSERT_TRUE(save_synced_ids(*app, {}));
  EXPECT_EQ(read_file(ids_file()), "");
}

// The ids a line cannot give back go whole to the side file; synced_notes.txt holds the others, one
// a line, as before.
TEST_F(SyncedIdsStoreTest, IdsThatDoNotFitALineAreKeptWholeBesideIt) {
  // The empty id, the ids with outer blanks and the one with a line feed cannot be read back from
  // a line, so only "ok" stays in the text file.
  SyncedIds ids{" s1", "s2 ", "", "l\n1", "\tt3", "ok"};
  ASSERT_TRUE(save_synced_ids(*app, ids));
  EXPECT_EQ(read_file(ids_file()), "ok\n");
  EXPECT_EQ(*load_synced_ids(*app), ids);
  EXPECT_EQ(folder_entries(config_dir()),
            (std::vector<std::string>{"synced_notes.txt", "synced_notes_extra.json"}));

  // The side file must be a JSON array of strings: a non-string element, an object and truncated
  // JSON each make the whole load fail.
  for (const std::string& broken : {std::string("[\"a\", 1]"), std::string("{}"), std::string("[\"a\"")}) {
    write_file(config_dir() / "synced_notes_extra.json", broken);
    auto failed = load_synced_ids(*app);
    ASSERT_FALSE(failed) << broken;
    EXPECT_TRUE(failed.error().starts_with("读取已同步ID文件失败: ")) << failed.error();
  }
}

TEST_F(SyncedIdsStoreTest, AFileThatIsNotUtf8FailsEveryLoad) {
  fs::create_directories(config_dir());
  // One line that is not UTF-8 fails the whole load, and the file is left as it was.
  write_file(ids_file(), "a\n\xff\xfe\n");
  auto ids = load_synced_ids(*app);
  ASSERT_FALSE(ids);
  EXPECT_TRUE(ids.error().starts_with("读取已同步ID文件失败: ")) << ids.error();
  EXPECT_EQ(read_file(ids_file()), "a\n\xff\xfe\n");
}

TEST_F(SyncedIdsStoreTest, FailuresCarryTheirTexts) {
  TestAppHandle broken;
  broken.fail_config_dir("resolver down");
  EXPECT_EQ(load_synced_ids(broken).error(), "获取应用配置目录失败: resolver down");
  EXPECT_EQ(save_synced_ids(broken, {"a"}).error(), "获取应用配置目录失败: resolver down");

  // The folder in the file's place gives the read prefix when loading and the write prefix when
  // saving.
  fs::create_directories(ids_file());  // a folder where the file should be
  EXPECT_TRUE(load_synced_ids(*app).error().starts_with("读取已同步ID文件失败: "));
  EXPECT_TRUE(save_synced_ids(*app, {"a"}).error().starts_with("写入已同步ID文件失败: "));
}

TEST_F(SyncedIdsStoreTest, AFailedSaveLeavesTheOldFileWhole) {
  ASSERT_TRUE(save_synced_ids(*app, {"old-1", "old-2"}));
  std::string before = read_file(ids_file());
  SyncedIds many;
  // A thousand ids exceed the 100-byte limit, so the save fails; the old contents and the lone
  // entry show that no partial or temporary file remains.
  for (int i = 0; i < 1000; ++i) many.insert("id-" + std::to_string(i));
  Result<void> saved;
  {
    FileSizeLimit disk_full(100);
    saved = save_synced_ids(*app, many);
  }
  EXPECT_EQ(saved.error(), "写入已同步ID文件失败: File too large");
  EXPECT_EQ(read_file(ids_file()), before);
  EXPECT_EQ(folder_entries(config_dir()), std::vector<std::string>{"synced_notes.txt"});
}

}  // namespace
}  // namespace memoquill::test_support
