// The sync command against the stand-in, with real files.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include "notes/note_files.h"
#include "notes/pending_notes.h"
#include "notes/service/sync_notes.h"
#include "notes/synced_ids.h"
#include "notes/unique_fd.h"
#include "service_fixture.h"
#include "support/service_calls.h"
#include "support/standin/sample_notes.h"
#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;

nlohmann::json note(const std::string& id, const std::string& book, const std::string& content = "内容") {
  return {{"id", id}, {"book_name", book}, {"content", content}, {"created_at", "2024-01-15T08:30:45Z"}};
}

// Options that only tell where the blocks will go.
SaveNotesOptions noting_places(std::function<void(const std::vector<BlockPlace>&)> told) {
  SaveNotesOptions options;
  options.before_writing = [told = std::move(told)](const std::vector<BlockPlace>& places) {
    told(places);
    return Result<void>();
  };
  return options;
}

Note record_of(const std::string& id, const std::string& book, const std::string& content) {
  return Note{id, book, content, "2024-01-15T08:30:45Z", std::nullopt};
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class SyncTest : public AppFilesTest {
 protected:
  StandIn standin;
  std::shared_ptr<http::HttpClient> client = make_client();

  void paired() { store_config(R"({"pairing_code":"AB12CD","notes_dir":")" + notes_dir().string() + "\"}"); }
  void serve(const nlohmann::json& notes) { standin.answer_notes(json_reply(notes_answer(notes))); }

  void serve(const std::vector<Note>& notes) {
    nlohmann::json answer = nlohmann::json::array();
    for (const Note& n : notes) answer.push_back(note(n.id, n.book_name, n.content));
    serve(answer);
  }

  Result<std::vector<Note>> sync() { return sync_and_wait(app, endpoint_at(standin.origin(), client)); }

  SyncedIds synced() { return *load_synced_ids(*app); }

  // A sync cut short once it wrote its files, before synced_notes.txt named their notes: the
  // record stays behind.
  void written_but_not_recorded(const std::vector<Note>& notes) {
    StderrCapture quiet;
    SavedNotes cut = save_notes_to_local(
        notes, notes_dir().string(), {},
        noting_places([&](const auto& places) { ASSERT_TRUE(record_pending_blocks(*app, places)); }));
    ASSERT_FALSE(cut.failure);
  }

  // How often each note's content stands in its book's file.
  std::vector<size_t> times_written(const std::vector<Note>& notes) {
    std::vector<size_t> times;
    for (const Note& n : notes) {
      fs::path file = note_file_path(notes_dir().string(), n.book_name);
      times.push_back(fs::exists(file) ? occurrences(read_file(file), "\n\n" + n.content + "\n") : 0);
    }
    return times;
  }
};

TEST_F(SyncTest, WithoutPairingOrFolderNothingIsSent) {
  EXPECT_EQ(sync().error(), "未绑定设备");
  EXPECT_TRUE(fs::is_directory(config_dir()));
  store_config(R"({"pairing_code":null,"notes_dir":"/x"})");
  EXPECT_EQ(sync().error(), "未绑定设备");
  store_config(R"({"pairing_code":"AB12CD","notes_dir":null})");
  EXPECT_EQ(sync().error(), "请先设置笔记保存目录");
  store_config(R"({"pairing_code":"AB12CD","notes_dir":" \u3000 "})");
  EXPECT_EQ(sync().error(), "请先设置笔记保存目录");
  store_config("{broken");
  EXPECT_TRUE(sync().error().starts_with("解析配置文件失败: "));
  EXPECT_TRUE(standin.requests().empty());
}

TEST_F(SyncTest, AnUnreadableIdFileFailsBeforeAnyRequest) {
  paired();
  write_file(config_dir() / "synced_notes.txt", "\xFF\xFE\n");
  auto offline = endpoint_at("https://127.0.0.1:" + std::to_string(closed_port()), client);
  EXPECT_TRUE(sync_and_wait(app, offline).error().starts_with("读取已同步ID文件失败: "));
  EXPECT_TRUE(sync().error().starts_with("读取已同步ID文件失败: "));
  EXPECT_TRUE(standin.requests().empty());
}

TEST_F(SyncTest, NewNotesAreAppendedAndRecordedThenSkipped) {
  paired();
  serve({note("a", "三体"), note("b", "百年孤独"), note("c", "三体", "第二条")});
  auto written = sync();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->size(), 3u);
  EXPECT_EQ(synced(), (SyncedIds{"a", "b", "c"}));
  EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json"));
  std::string santi = read_file(notes_dir() / "三体.md");
  EXPECT_EQ(santi, "\n---\n日期: 20240115_083045Z\n\n内容\n\n---\n日期: 20240115_083045Z\n\n第二条\n");

  auto ids_time = fs::last_write_time(config_dir() / "synced_notes.txt");
  auto again = sync();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(fs::last_write_time(config_dir() / "synced_notes.txt"), ids_time);
  EXPECT_EQ(read_file(notes_dir() / "三体.md"), santi);
}

// Notes written before are dropped while the answer is read, yet every line counts them.
TEST_F(SyncTest, NotesWrittenBeforeAreCountedButNotReturned) {
  paired();
  write_file(config_dir() / "synced_notes.txt", "a\nc\n");
  serve({note("a", "书"), note("b", "书"), {{"id", "broken"}}, note("c", "书"), note("d", "书")});
  StderrCapture log;
  auto written = sync();
  std::string lines = log.finish();
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->size(), 2u);
  EXPECT_EQ(written->at(0).id, "b");
  EXPECT_EQ(written->at(1).id, "d");
  EXPECT_EQ(occurrences(lines, "fetch_notes_impl: 解析到 4 条笔记\n"), 1u) << lines;
  EXPECT_EQ(occurrences(lines, "save_notes_to_local: 服务端返回 4 条笔记, 已同步 2 条\n"), 1u) << lines;
  EXPECT_EQ(occurrences(lines, "save_notes_to_local: 有 2 条新笔记需要保存\n"), 1u) << lines;
  EXPECT_LT(lines.find("解析到 4 条笔记"), lines.find("服务端返回 4 条笔记"));
  EXPECT_EQ(synced(), (SyncedIds{"a", "b", "c", "d"}));
}

// The ids are read again once the answer is in; when that fails, the answer is still read and
// logged in full, and the call ends with the failure without writing anything.
TEST_F(SyncTest, AnIdFileThatTurnsUnreadableDuringTheRequestFailsTheSync) {
  paired();
  std::string answer = notes_answer({note("a", "书"), note("b", "书")});
  fs::path ids = config_dir() / "synced_notes.txt";
  standin.handle_notes([ids, answer](const ReceivedRequest&) {
    write_file(ids, "\xFF\xFE\n");
    return std::make_shared<const Reply>(json_reply(answer));
  });
  StderrCapture log;
  auto failed = sync();
  std::string lines = log.finish();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("读取已同步ID文件失败: ")) << failed.error();
  EXPECT_EQ(occurrences(lines, "fetch_notes_impl: 解析到 2 条笔记\n"), 1u) << lines;
  EXPECT_EQ(occurrences(lines, "save_notes_to_local: "), 0u) << lines;
  EXPECT_FALSE(fs::exists(notes_dir()));
}

TEST_F(SyncTest, AnEmptyCodeIsSentAsItIs) {
  store_config(R"({"pairing_code":"","notes_dir":")" + notes_dir().string() + "\"}");
  standin.answer_notes(json_reply(R"({"code":1,"message":"未绑定"})"));
  EXPECT_EQ(sync().error(), "未绑定");
  EXPECT_EQ(standin.requests().at(0).target, "/api/client/notes?pairing_code=");
}

TEST_F(SyncTest, TheServicesFailureTextReachesTheCaller) {
  paired();
  standin.answer_notes(json_reply("{}", 503));
  EXPECT_EQ(sync().error(), "服务器返回错误: HTTP 503");
  EXPECT_EQ(
      sync_and_wait(app, endpoint_at("https://127.0.0.1:" + std::to_string(closed_port()), client)).error(),
      "无法连接到服务器");
  EXPECT_FALSE(fs::exists(notes_dir()));
}

// One book's file cannot be written: the books written before it keep their blocks and have
// their ids recorded, so that the next sync appends only what is still missing.
TEST_F(SyncTest, AFailingFileKeepsTheIdsOfTheFilesWrittenBeforeIt) {
  paired();
  fs::create_directories(notes_dir() / "坏.md");  // a folder where the book's file belongs: unreadable
  serve({note("good-1", "好"), note("bad-1", "坏"), note("good-2", "好")});
  auto failed = sync();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("读取文件失败: ")) << failed.error();
  SyncedIds recorded = fs::exists(config_dir() / "synced_notes.txt") ? synced() : SyncedIds{};
  bool good_first = fs::exists(notes_dir() / "好.md");
  EXPECT_EQ(recorded, good_first ? SyncedIds({"good-1", "good-2"}) : SyncedIds{});
  EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json"));

  fs::remove(notes_dir() / "坏.md");
  auto written = sync();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->size(), good_first ? 1u : 3u);
  EXPECT_EQ(synced(), (SyncedIds{"good-1", "bad-1", "good-2"}));
  EXPECT_EQ(occurrences(read_file(notes_dir() / "好.md"), "---"), 2u);
  EXPECT_EQ(occurrences(read_file(notes_dir() / "坏.md"), "---"), 1u);
}

// Two notes with one id, the first one's book unreadable: the id waits until both stand written, and
// the note written meanwhile is not written again.
TEST_F(SyncTest, AnIdIsRecordedOnlyOnceEachOfItsNotesStandsWritten) {
  paired();
  fs::create_directories(notes_dir() / "坏.md");
  std::vector<Note> notes{record_of("d", "坏", "坏的一条"), record_of("d", "好", "好的一条")};
  serve(notes);
  auto failed = sync();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("读取文件失败: ")) << failed.error();
  ASSERT_TRUE(fs::exists(notes_dir() / "好.md")) << "the other book has to be written first for this case";
  EXPECT_FALSE(synced().contains("d"));

  fs::remove(notes_dir() / "坏.md");
  for (int round = 0; round < 2; ++round) {
    auto written = sync();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->size(), round == 0 ? 1u : 0u);
    EXPECT_EQ(times_written(notes), (std::vector<size_t>{1, 1}));
    EXPECT_EQ(synced(), SyncedIds{"d"});
    EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json"));
  }
}

// Ids that a line of synced_notes.txt cannot give back are kept whole beside it; the file keeps
// its form for the others.
TEST_F(SyncTest, IdsThatALineCannotHoldAreAppendedOnce) {
  paired();
  std::vector<Note> notes{record_of(" s1", "书", "一"),  record_of("s2 ", "书", "二"),
                          record_of("", "书", "三"),     record_of("l\n1", "书", "四"),
                          record_of("\tt3", "书", "五"), record_of("a\r\nb", "书", "六"),
                          record_of("ok", "书", "七")};
  serve(notes);
  for (int round = 0; round < 3; ++round) {
    auto written = sync();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->size(), round == 0 ? notes.size() : 0u);
  }
  EXPECT_EQ(times_written(notes), std::vector<size_t>(notes.size(), 1));
  EXPECT_EQ(read_file(config_dir() / "synced_notes.txt"), "ok\n");
  EXPECT_EQ(synced(), (SyncedIds{" s1", "s2 ", "", "l\n1", "\tt3", "a\r\nb", "ok"}));
}

// B.md is a link to A.md: the places of the blocks follow the file, not its names.
TEST_F(SyncTest, OneFileUnderTwoNamesGetsEachNoteOnce) {
  paired();
  fs::create_directories(notes_dir());
  fs::path a_file = notes_dir() / "A.md";
  write_file(a_file, "旧\n");
  fs::create_symlink("A.md", notes_dir() / "B.md");

  // Cut short after both books were written.
  std::vector<Note> notes{record_of("a", "A", "甲"), record_of("b", "B", "乙")};
  serve(notes);
  written_but_not_recorded(notes);
  auto written = sync();
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(written->empty());
  EXPECT_EQ(times_written(notes), (std::vector<size_t>{1, 1}));
  EXPECT_EQ(synced(), (SyncedIds{"a", "b"}));

  // Two notes alike, cut short after the first book: the second is still to be written.
  std::vector<Note> alike{record_of("c", "A", "同"), record_of("d", "B", "同")};
  serve(alike);
  std::string before = read_file(a_file), block;
  append_note_block(block, alike[0]);
  written_but_not_recorded(alike);
  write_file(a_file, before + block);
  written = sync();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->size(), 1u);
  EXPECT_EQ(read_file(a_file), before + block + block);
  EXPECT_EQ(synced(), (SyncedIds{"a", "b", "c", "d"}));
  EXPECT_TRUE(fs::is_symlink(notes_dir() / "B.md"));
}

// The user edits a book file after a sync was cut short: a heading added and a typo fixed above
// the new blocks. They still stand whole at the file's end, and count as written.
TEST_F(SyncTest, BlocksOfASyncCutShortAreFoundAfterAnEditAboveThem) {
  paired();
  fs::create_directories(notes_dir());
  write_file(notes_dir() / "书.md", "\n---\n日期: 20240101_000000Z\n\n旧笔记, 有个措字\n");
  std::vector<Note> notes{record_of("a", "书", "一"), record_of("b", "书", "二"),
                          record_of("c", "新书", "三")};
  serve(notes);
  written_but_not_recorded(notes);
  for (const char* book : {"书.md", "新书.md"}) {
    std::string text = read_file(notes_dir() / book);
    if (auto typo = text.find("措字"); typo != std::string::npos) text.replace(typo, 6, "错字");
    write_file(notes_dir() / book, "# 标题\n\n" + text);
  }
  auto written = sync();
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(written->empty());
  EXPECT_EQ(times_written(notes), (std::vector<size_t>{1, 1, 1}));
  EXPECT_EQ(synced(), (SyncedIds{"a", "b", "c"}));
  EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json"));
}

// A block equal to a new note's stood in the file before; the sync was cut short before the file
// was replaced, and the user then added a heading. The new note is still written.
TEST_F(SyncTest, AnEqualBlockAboveDoesNotHideANoteNeverWritten) {
  paired();
  fs::create_directories(notes_dir());
  std::string old_text;
  append_note_block(old_text, record_of("old", "书", "同样的话"));
  write_file(notes_dir() / "书.md", old_text);
  write_file(config_dir() / "synced_notes.txt", "old\n");
  std::vector<Note> notes{record_of("old", "书", "同样的话"), record_of("new", "书", "同样的话")};
  serve(notes);
  written_but_not_recorded({notes[1]});
  write_file(notes_dir() / "书.md", "# 标题\n" + old_text);
  auto written = sync();
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->size(), 1u);
  EXPECT_EQ(read_file(notes_dir() / "书.md"), "# 标题\n" + old_text + old_text);
  EXPECT_EQ(synced(), (SyncedIds{"old", "new"}));
}

// A sync cut short after the first of two files: the next sync records that file's note without
// appending it again, writes the other, and answers only what it wrote itself.
TEST_F(SyncTest, ASyncCutShortIsFinishedWithoutAppendingItsNotesAgain) {
  paired();
  serve({note("a", "甲"), note("b", "乙")});
  {
    StderrCapture quiet;
    std::vector<Note> notes{Note{"a", "甲", "内容", "2024-01-15T08:30:45Z", std::nullopt},
                            Note{"b", "乙", "内容", "2024-01-15T08:30:45Z", std::nullopt}};
    SavedNotes cut = save_notes_to_local(
        notes, notes_dir().string(), {},
        noting_places([&](const auto& places) { ASSERT_TRUE(record_pending_blocks(*app, places)); }));
    ASSERT_FALSE(cut.failure);
    fs::remove(notes_dir() / "乙.md");  // the kill came before the second file
  }
  StderrCapture log;
  auto written = sync();
  std::string lines = log.finish();
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->size(), 1u);
  EXPECT_EQ(written->at(0).id, "b");
  EXPECT_EQ(synced(), (SyncedIds{"a", "b"}));
  EXPECT_EQ(occurrences(read_file(notes_dir() / "甲.md"), "---"), 1u);
  EXPECT_EQ(occurrences(read_file(notes_dir() / "乙.md"), "---"), 1u);
  EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json"));
  EXPECT_EQ(occurrences(lines, "save_notes_to_local: 服务端返回 2 条笔记, 已同步 1 条\n"), 1u) << lines;
  EXPECT_EQ(occurrences(lines, "save_notes_to_local: 有 1 条新笔记需要保存\n"), 1u) << lines;
}

// The note files are written, then synced_notes.txt cannot be: it links to a file of /proc, where
// no new file can be made beside it. The call fails with the store's text, the note files keep
// their blocks, and no id is recorded.
TEST_F(SyncTest, IdsThatCannotBeSavedFailTheSyncAfterTheFilesWereWritten) {
  paired();
  fs::create_symlink("/proc/version", config_dir() / "synced_notes.txt");
  serve({note("a", "三体"), note("b", "百年孤独")});
  auto failed = sync();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("写入已同步ID文件失败: ")) << failed.error();
  EXPECT_EQ(occurrences(read_file(notes_dir() / "三体.md"), "\n---\n"), 1u);
  EXPECT_EQ(occurrences(read_file(notes_dir() / "百年孤独.md"), "\n---\n"), 1u);
  EXPECT_EQ(fs::read_symlink(config_dir() / "synced_notes.txt"), "/proc/version");
  EXPECT_FALSE(synced().contains("a"));
}

// The configuration folder on a full disk of its own (a small tmpfs; the tests run as root), the
// notes folder elsewhere: the record of the writing cannot be written, so at every poll no note is
// written either; once there is room, each note is written once.
TEST_F(SyncTest, WithoutRoomForTheRecordNoNoteIsWritten) {
  fs::create_directories(config_dir());
  if (::mount("tmpfs", config_dir().c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{config_dir()};
  paired();
  write_file(config_dir() / "synced_notes.txt", "old\n");
  {
    UniqueFd filler(::open((config_dir() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const std::string chunk(4096, 'x');
    while (::write(filler.get(), chunk.data(), chunk.size()) > 0) {
    }
  }
  serve({note("a", "三体"), note("b", "百年孤独")});
  for (int poll = 0; poll < 3; ++poll) {
    auto failed = sync();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "写入已同步ID文件失败: No space left on device");
    EXPECT_FALSE(fs::exists(notes_dir() / "三体.md"));
    EXPECT_FALSE(fs::exists(notes_dir() / "百年孤独.md"));
  }

  fs::remove(config_dir() / "filler");
  auto written = sync();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->size(), 2u);
  EXPECT_EQ(occurrences(read_file(notes_dir() / "三体.md"), "\n---\n"), 1u);
  EXPECT_EQ(occurrences(read_file(notes_dir() / "百年孤独.md"), "\n---\n"), 1u);
  EXPECT_EQ(synced(), (SyncedIds{"old", "a", "b"}));
  EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json"));
}

// A Shift_JIS answer, its note's text ending in malformed sequences: each is one U+FFFD and gives
// its ASCII second byte back, so a lead byte before the closing quote leaves the JSON text whole.
TEST_F(SyncTest, AShiftJisNoteWithMalformedSequencesIsDecodedAsTheStandardSays) {
  paired();
  std::string book = "\x96\x7B";  // 本, a second byte in ASCII's range
  std::string content =
      "\x83\x65\x83\x58\x83\x67"           // テスト
      "\x81\x7F\x81\x20\xE0\x41\xA1\x81";  // malformed, 漓, ｡, a lone lead
  Reply reply = json_reply(R"({"code":0,"data":[{"id":"sj","book_name":")" + book + R"(","content":")" +
                           content + R"(","created_at":"2024-01-15T08:30:45Z"}]})");
  reply.content_type = "application/json; charset=Shift_JIS";
  standin.answer_notes(reply);
  auto written = sync();
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->size(), 1u);
  std::string expected = "テスト\uFFFD\x7F\uFFFD 漓｡\uFFFD";
  EXPECT_EQ(written->at(0).content, expected);
  EXPECT_EQ(read_file(notes_dir() / "本.md"), "\n---\n日期: 20240115_083045Z\n\n" + expected + "\n");
}

TEST_F(SyncTest, OverlappingSyncsAppendEachNoteOnceAndKeepEveryId) {
  paired();
  write_file(config_dir() / "synced_notes.txt", "old\n");
  Reply slow = json_reply(notes_answer({note("a", "书"), note("b", "书"), note("c", "另一本")}));
  slow.delay = std::chrono::milliseconds(200);
  standin.answer_notes(slow);

  constexpr int kSyncs = 6;
  std::vector<std::future<Result<std::vector<Note>>>> futures;
  for (int i = 0; i < kSyncs; ++i) {
    auto answer = std::make_shared<std::promise<Result<std::vector<Note>>>>();
    futures.push_back(answer->get_future());
    app->spawn_task([this, answer] {
      service::sync_notes(app, endpoint_at(standin.origin(), client),
                          [answer](Result<std::vector<Note>> notes) { answer->set_value(std::move(notes)); });
    });
  }
  size_t total = 0;
  for (auto& future : futures) {
    auto written = wait_for(std::move(future));
    ASSERT_TRUE(written) << written.error();
    total += written->size();
  }
  app->join_tasks();
  EXPECT_EQ(standin.requests().size(), size_t{kSyncs});
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(synced(), (SyncedIds{"old", "a", "b", "c"}));
  EXPECT_EQ(occurrences(read_file(notes_dir() / "书.md"), "---"), 2u);
  EXPECT_EQ(occurrences(read_file(notes_dir() / "另一本.md"), "---"), 1u);
}

TEST_F(SyncTest, TwentySyncsShareOneTlsConnection) {
  paired();
  serve({note("a", "书")});
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(sync_and_wait(app, service::Endpoint{standin.origin(), &http::shared_http_client}));
  EXPECT_EQ(standin.requests().size(), 20u);
  EXPECT_EQ(standin.connections(), 1u);
}

TEST_F(SyncTest, AClientThatCannotBeBuiltSettlesTheCall) {
  paired();
  service::Endpoint broken{standin.origin(),
                           [] { return Result<http::HttpClient*>(fail("cannot read the CA file")); }};
  EXPECT_EQ(sync_and_wait(app, broken).error(), "构建 HTTP 客户端失败: cannot read the CA file");
  EXPECT_TRUE(standin.requests().empty());
}

}  // namespace
}  // namespace memoquill::test_support
