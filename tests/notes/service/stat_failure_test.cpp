// A sync in a process of its own whose metadata queries of one path fail with EIO, as those of
// network and FUSE folders do now and then (the file fault shim): no such failure is taken for a
// missing file. The sync ends with the failure's text and leaves every file as it was; once the
// queries work again, each note is written once.
#include <gtest/gtest.h>

#include <map>

#include "child_sync.h"
#include "notes/note_files.h"
#include "notes/synced_ids.h"
#include "support/standin/sample_notes.h"
#include "support/standin/standin.h"
#include "support/temp_dir.h"

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;

Note note(std::string id, std::string content) {
  return Note{std::move(id), "书", std::move(content), "2024-01-15T08:30:45Z", std::nullopt};
}

nlohmann::json as_json(const Note& note) {
  return {{"id", note.id},
          {"book_name", note.book_name},
          {"content", note.content},
          {"created_at", *note.created_at}};
}

// What the child printed last: its result.
std::string last_line(const std::string& output) {
  std::string_view text = output;
  if (text.ends_with('\n')) text.remove_suffix(1);
  return std::string(text.substr(text.rfind('\n') + 1));
}

// Every file under `root` with its bytes.
std::map<fs::path, std::string> files_under(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path()] = read_file(entry.path());
  }
  return files;
}

// A case's folders under `root`: paired with the notes folder 笔记, "old" recorded, and the book
// file 书.md holding `book_text`.
struct CaseFolders {
  fs::path root, config, notes, book;
};

CaseFolders case_folders(const fs::path& root, const std::string& book_text) {
  CaseFolders folders{root, root / "config", root / "笔记", root / "笔记" / "书.md"};
  fs::create_directories(folders.config);
  fs::create_directories(folders.notes);
  write_file(folders.config / "config.json",
             nlohmann::json{{"pairing_code", "AB12CD"}, {"notes_dir", folders.notes.string()}}.dump(2));
  write_file(folders.config / "synced_notes.txt", "old\n");
  write_file(folders.book, book_text);
  return folders;
}

// A sync with `faults` ends with `error` and leaves every file as it was; the next one, without
// them, leaves `final_text` in the book, both notes recorded and no record of a sync cut short.
void expect_failure_then_each_note_once(const CaseFolders& folders, const std::string& origin,
                                        std::vector<std::string> faults, const std::string& error,
                                        const std::string& final_text) {
  auto before = files_under(folders.root);
  ChildSync failing(folders.config, origin, with_file_faults(std::move(faults)));
  EXPECT_EQ(failing.wait(), 1);
  EXPECT_EQ(last_line(failing.output()), "error: " + error) << failing.output();
  EXPECT_EQ(files_under(folders.root), before);

  ChildSync again(folders.config, origin);
  EXPECT_EQ(again.wait(), 0) << again.output();
  EXPECT_EQ(read_file(folders.book), final_text);
  SyncedIds recorded;
  collect_synced_ids(read_file(folders.config / "synced_notes.txt"), recorded);
  EXPECT_EQ(recorded, (SyncedIds{"old", "new"}));
  EXPECT_FALSE(fs::exists(folders.config / "pending_notes.json"));
}

class StatFailureTest : public ::testing::Test {
 protected:
  // The stand-in answers "old" and "new" of the book 书; the book's text with the first one's
  // block, and with both.
  void serve(const std::string& old_content, const std::string& new_content) {
    Note old_note = note("old", old_content), new_note = note("new", new_content);
    standin.answer_notes(json_reply(notes_answer({as_json(old_note), as_json(new_note)})));
    append_note_block(old_text, old_note);
    both_texts = old_text;
    append_note_block(both_texts, new_note);
  }

  TempDir temp;
  StandIn standin;
  std::string old_text, both_texts;
};

TEST_F(StatFailureTest, AFailureToLookAtAFileIsNoMissingFile) {
  serve("旧的", "新的");

  struct Case {
    std::string failing;  // under the case's folder
    bool once;
    std::string error;
  };
  const Case cases[] = {
      {"笔记/书.md", false, "读取文件失败: Input/output error"},
      {"config/synced_notes.txt", false, "读取已同步ID文件失败: Input/output error"},
      {"config/config.json", true, "读取配置文件失败: Input/output error"},
      {"config/pending_notes.json", false, "读取已同步ID文件失败: Input/output error"},
      {"config", false, "创建配置目录失败: Input/output error"},
      {"笔记", false, "创建笔记目录失败: Input/output error"},
  };
  int number = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.failing);
    CaseFolders folders = case_folders(temp.path() / std::to_string(++number), old_text);
    // A sync cut short before it wrote anything.
    if (test.failing.ends_with("pending_notes.json"))
      write_file(folders.config / "pending_notes.json", R"({"files":[]})");
    std::vector<std::string> faults{"MEMOQUILL_EIO_PATH=" + (folders.root / test.failing).string()};
    if (test.once) faults.push_back("MEMOQUILL_EIO_TIMES=1");
    expect_failure_then_each_note_once(folders, standin.origin(), faults, test.error, both_texts);
  }
}

// A passing failure to open a book file, while the sync settles what one cut short wrote or notes
// where its blocks will go, is no missing block: the sync ends with the failure and writes
// nothing, and each note is then written once. The new note's block equals one already there, so
// that a wrong place would make it look written.
TEST_F(StatFailureTest, AFailureToReadABookFileIsNoMissingBlock) {
  serve("同样的话", "同样的话");

  auto record = [&](const fs::path& book, bool appended) {
    nlohmann::json element{
        {"path", book.string()},
        {"blocks", nlohmann::json::array({nlohmann::json::array({"new", old_text.size()})})}};
    if (appended) element.update({{"book", "书"}, {"blocks_before", 1}});
    return nlohmann::json{{"files", {element}}}.dump();
  };
  struct Case {
    std::string name;
    bool cut_short;  // after writing the book file, with a record of what it appended
    bool appended;   // the record's form: appended at the file's end, or each block at its place
  };
  const Case cases[] = {
      {"settling blocks appended at the end", true, true},
      {"settling blocks at their places", true, false},
      {"noting where the blocks will go", false, false},
  };
  int number = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CaseFolders folders =
        case_folders(temp.path() / std::to_string(++number), test.cut_short ? both_texts : old_text);
    if (test.cut_short)
      write_file(folders.config / "pending_notes.json", record(folders.book, test.appended));
    // The first opening of the book fails; a sync that gets as far as writing the book is killed
    // there, cut short once more.
    expect_failure_then_each_note_once(
        folders, standin.origin(),
        {"MEMOQUILL_EIO_PATH=" + folders.book.string(), "MEMOQUILL_EIO_CALLS=open", "MEMOQUILL_EIO_TIMES=1",
         "MEMOQUILL_KILL_AT=" + folders.notes.string()},
        "读取文件失败: Input/output error", both_texts);
  }
}

}  // namespace
}  // namespace memoquill::test_support
