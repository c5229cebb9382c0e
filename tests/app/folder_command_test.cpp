// The folder choice command through the dispatcher: the dialog request, the answers, the settings.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/dispatch.h"
#include "notes/folder_choice.h"
#include "support/recording_responder.h"
#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::Answer;
using test_support::read_file;
using test_support::write_file;

class FolderCommandTest : public test_support::ConfigHomeTest {
 protected:
  // Scripts the dialog answer (nullopt means cancel) unless answer_scripted is false. It
  // dispatches the call and waits on the record for the answer, which is given from a task, then
  // joins the tasks and checks there was exactly one answer. A missing answer becomes the
  // rejection "no answer", so the checks that follow fail rather than crash.
  Answer select(std::optional<fs::path> dialog_answer, bool answer_scripted = true) {
    if (answer_scripted) app_->script_folder_answer(std::move(dialog_answer));
    auto call = test_support::make_call("select_notes_dir", "{}", app_);
    EXPECT_TRUE(dispatch_command(call.invoke));
    auto answer = call.record->wait();
    app_->join_tasks();
    EXPECT_EQ(call.record->answers(), 1);
    return answer.value_or(Answer{false, "no answer"});
  }

  void store_config(std::string_view text) {
    fs::create_directories(config_dir());
    write_file(config_dir() / "config.json", text);
  }
  std::string stored_config() { return read_file(config_dir() / "config.json"); }

  std::shared_ptr<test_support::TestAppHandle> app_ = std::make_shared<test_support::TestAppHandle>();
};

TEST_F(FolderCommandTest, AsksTheDialogWithTitleAndStartFolder) {
  // A cancelled dialog still records its request, with the title and start folder the command
  // passed.
  select(std::nullopt);
  auto requests = app_->folder_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "选择笔记保存目录");
  EXPECT_EQ(requests[0].start_dir, notes_dir_start_folder());
}

TEST_F(FolderCommandTest, CancelAnswersNullAndStoresNothing) {
  // With no settings file, cancelling creates none.
  EXPECT_EQ(select(std::nullopt).json, "null");
  EXPECT_FALSE(fs::exists(config_dir() / "config.json"));

  // With a file present, cancelling leaves it byte for byte as it was.
  const std::string stored = "{\n  \"pairing_code\": \"AB12CD\",\n  \"notes_dir\": \"/old\"\n}";
  store_config(stored);
  Answer answer = select(std::nullopt);
  EXPECT_TRUE(answer.resolved);
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(stored_config(), stored);
}

TEST_F(FolderCommandTest, PickedFolderIsStoredBesideThePairingCode) {
  struct Case {
    const char* stored;  // nullptr: no settings file
    const char* expected_code;
  };
  // The three cases are no file, a different stored folder, and the same folder again; the picked
  // path holds non-ASCII text and a space.
  for (auto [stored, expected_code] : std::initializer_list<Case>{
           {nullptr, nullptr},
           {R"({"pairing_code":"AB12CD","notes_dir":"/old"})", "AB12CD"},
           {R"({"pairing_code":"AB12CD","notes_dir":"/home/u/读书 笔记"})",
            "AB12CD"},  // the same folder again
       }) {
    fs::remove_all(config_dir());
    if (stored) store_config(stored);
    Answer answer = select(fs::path("/home/u/读书 笔记"));
    ASSERT_TRUE(answer.resolved) << answer.json;
    EXPECT_EQ(answer.json, R"({"path":"/home/u/读书 笔记"})");
    json written = json::parse(stored_config());
    EXPECT_EQ(written["notes_dir"], "/home/u/读书 笔记");
    // Without an earlier file the code is written as null; otherwise the stored code is kept.
    EXPECT_EQ(written["pairing_code"], expected_code ? json(expected_code) : json(nullptr));
    // Rewritten in the store's own form, also when nothing changed.
    EXPECT_NE(stored_config().find("\n  \"notes_dir\""), std::string::npos);
  }
}

// The dialog runs first and the read then fails: the rejection starts with the parse-failure
// prefix and the broken file stays untouched.
TEST_F(FolderCommandTest, UnreadableSettingsFailAfterTheDialogAndKeepTheFile) {
  store_config("{not json");
  Answer answer = select(fs::path("/notes"));
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(json::parse(answer.json).get<std::string>().rfind("解析配置文件失败: ", 0), 0u) << answer.json;
  EXPECT_EQ(stored_config(), "{not json");
}

TEST_F(FolderCommandTest, AConfigFolderThatCannotBeResolvedFailsAfterTheDialog) {
  // Makes the config folder lookup fail, so the command fails only after the user has picked a
  // folder.
  app_->fail_config_dir("no home");
  Answer answer = select(fs::path("/notes"));
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(json::parse(answer.json).get<std::string>().rfind("获取应用配置目录失败: ", 0), 0u)
      << answer.json;
}

// The settings are read, then writing them fails: the process may write no file beyond 16 bytes
// for as long as this lives (the system answers "File too large").
class FileSizeLimit {
 public:
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    // 16 bytes is less than any settings text written here, so the rewrite must fail, while the
    // earlier file already exists on disk.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process; the earlier handler is kept so it can be restored.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(FolderCommandTest, UnwritableSettingsFailWithTheWriterText) {
  const std::string stored = R"({"pairing_code":"AB12CD","notes_dir":"/old"})";
  store_config(stored);
  Answer answer;
  {
    // The limit is scoped so it is lifted before the file is read back and the process goes on
    // writing.
    FileSizeLimit limit;
    answer = select(fs::path("/notes"));
  }
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(json::parse(answer.json).get<std::string>().rfind("写入配置文件失败: ", 0), 0u) << answer.json;
  // The dialog was asked exactly once before the write failed.
  EXPECT_EQ(app_->folder_requests().size(), 1u);
  // The earlier settings file must be left exactly as it was.
  EXPECT_EQ(stored_config(), stored);
}

TEST_F(FolderCommandTest, DialogThatNeverAnswersClosesTheChannel) {
  // Without a scripted answer the dialog never delivers a folder, and the expected rejection
  // carries the channel's closed-channel text.
  Answer answer = select(std::nullopt, /*answer_scripted=*/false);
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.json, R"("获取目录失败: receiving on a closed channel")");
  EXPECT_FALSE(fs::exists(config_dir() / "config.json"));
}

TEST_F(FolderCommandTest, FolderBytesThatAreNotUtf8BecomeReplacementCharacters) {
  // 0xff and 0xfe are each replaced, and the cut-off two-byte tail becomes a single U+FFFD, both
  // in the answer and in the stored file.
  Answer answer = select(fs::path("/tmp/bad\xff\xfe name\xe4\xb8"));
  ASSERT_TRUE(answer.resolved);
  EXPECT_EQ(json::parse(answer.json)["path"], "/tmp/bad\uFFFD\uFFFD name\uFFFD");
  EXPECT_EQ(json::parse(stored_config())["notes_dir"], "/tmp/bad\uFFFD\uFFFD name\uFFFD");
}

TEST(FolderChoice, StartFolderFallsBackToHomeThenRoot) {
  // The first folder wins when present, then the second, then "/".
  EXPECT_EQ(choose_start_folder(fs::path("/home/u/Documents"), fs::path("/home/u")), "/home/u/Documents");
  EXPECT_EQ(choose_start_folder(std::nullopt, fs::path("/home/u")), "/home/u");
  EXPECT_EQ(choose_start_folder(std::nullopt, std::nullopt), "/");
}

TEST(FolderChoice, LossyTextKeepsValidUtf8AndReplacesEachBrokenPiece) {
  EXPECT_EQ(path_text_lossy("/home/u/笔记"), "/home/u/笔记");
  // The literal is split so that "\x80b" is not read as a single hex escape.
  EXPECT_EQ(path_text_lossy("a\x80"
                            "b"),
            "a\uFFFD"
            "b");
  // The three bytes of an encoded surrogate give three U+FFFD, while the cut-off four-byte
  // sequence below gives one.
  EXPECT_EQ(path_text_lossy("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(path_text_lossy("\xf0\x9f\x98"), "\uFFFD");              // a cut-off sequence
}

TEST(FolderChoice, SendIntoAGoneReceiverIsDropped) {
  auto [sender, receiver] = Channel<PickedFolder>::open();
  { auto gone = std::move(receiver); }
  // send reports false once the receiver is gone, and deliver_picked_folder into it must simply
  // drop the folder.
  EXPECT_FALSE(sender.send(fs::path("/x")));
  deliver_picked_folder(std::move(sender), fs::path("/x"));  // no crash, no answer
  auto [sender2, receiver2] = Channel<PickedFolder>::open();
  // The late send comes 50 ms after receive has started blocking, so receive must wait for it
  // rather than report a closed channel.
  std::thread late([s = std::move(sender2)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    deliver_picked_folder(std::move(s), fs::path("/late"));
  });
  auto got = receiver2.receive();
  late.join();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, fs::path("/late"));
}

}  // namespace
}  // namespace memoquill::app
