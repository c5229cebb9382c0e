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

TEST(StatFailureTest, AFailureToLookAtAFileIsNoMissingFile) {
  TempDir temp;
  StandIn standin;
  Note old_note = note("old", "旧的"), new_note = note("new", "新的");
  standin.answer_notes(json_reply(notes_answer({as_json(old_note), as_json(new_note)})));
  std::string old_text, both_texts;
  append_note_block(old_text, old_note);
  both_texts = old_text;
  append_note_block(both_texts, new_note);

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
    fs::path root = temp.path() / std::to_string(++number), config = root / "config", notes = root / "笔记";
    fs::create_directories(config);
    fs::create_directories(notes);
    write_file(config / "config.json",
               nlohmann::json{{"pairing_code", "AB12CD"}, {"notes_dir", notes.string()}}.dump(2));
    write_file(config / "synced_notes.txt", "old\n");
    write_file(notes / "书.md", old_text);
    // A sync cut short before it wrote anything.
    if (test.failing.ends_with("pending_notes.json"))
      write_file(config / "pending_notes.json", R"({"files":[]})");
    auto before = files_under(root);

    std::vector<std::string> faults{"MEMOQUILL_EIO_PATH=" + (root / test.failing).string()};
    if (test.once) faults.push_back("MEMOQUILL_EIO_TIMES=1");
    ChildSync failing(config, standin.origin(), with_file_faults(faults));
    EXPECT_EQ(failing.wait(), 1);
    EXPECT_EQ(last_line(failing.output()), "error: " + test.error) << failing.output();
    EXPECT_EQ(files_under(root), before);

    ChildSync again(config, standin.origin());
    EXPECT_EQ(again.wait(), 0) << again.output();
    EXPECT_EQ(read_file(notes / "书.md"), both_texts);
    SyncedIds recorded;
    collect_synced_ids(read_file(config / "synced_notes.txt"), recorded);
    EXPECT_EQ(recorded, (SyncedIds{"old", "new"}));
  }
}

}  // namespace
}  // namespace memoquill::test_support
