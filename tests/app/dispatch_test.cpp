/*
 * Tests dispatch_command on command names and on the config commands. Each call gets a recording
 * responder and a shared TestAppHandle. The fixture waits for any spawned tasks, then checks
 * whether the call was handled, that it was settled at most once, and the JSON it was settled
 * with. Tests seed and read config.json under the fixture's config_dir().
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "shell/errors.h"
#include "support/recording_responder.h"
#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::app {
namespace {

namespace fs = std::filesystem;
using test_support::Answer;
using test_support::make_call;
using test_support::read_file;
using test_support::TestAppHandle;
using test_support::write_file;

class DispatchTest : public test_support::ConfigHomeTest {
 protected:
  // Dispatches one call and answers whether it was handled and how it was settled.
  std::pair<bool, std::optional<Answer>> dispatch(std::string command, std::string args = "{}") {
    auto call = make_call(std::move(command), std::move(args), app_);
    bool handled = dispatch_command(call.invoke);
    // Commands that settle from a task must finish before the answer is read.
    app_->join_tasks();
    // A call is settled no more than once; a second answer would show up as a count of 2.
    EXPECT_LE(call.record->answers(), 1);
    return {handled, call.record->answer()};
  }

  void store_config(std::string_view text) {
    fs::create_directories(config_dir());
    write_file(config_dir() / "config.json", text);
  }

  std::shared_ptr<TestAppHandle> app_ = std::make_shared<TestAppHandle>();
};

TEST_F(DispatchTest, NamesThatAreNoneOfTheCommandsAreNotHandled) {
  // The near misses cover wrong case, leading and trailing spaces, truncation, an extra suffix,
  // the empty name and the plugin form; each must be refused.
  for (const char* name : {"Read_config", "read_config ", " read_config", "read_confi", "", "read_configs",
                           "plugin:dialog|message", "sync_notes_", "unbind_devicE"}) {
    auto call = make_call(name, "{}", app_);
    EXPECT_FALSE(dispatch_command(call.invoke)) << name;
    EXPECT_EQ(call.record->answers(), 0) << name;
    // The responder is still held by the Invoke, so the shell can reject the call itself.
    EXPECT_TRUE(call.invoke.responder) << "an unhandled call stays whole: " << name;
  }
  EXPECT_EQ(app_->tasks_started(), 0u);
  EXPECT_FALSE(fs::exists(config_dir())) << "nothing of the back end ran";
}

TEST_F(DispatchTest, ReadConfigAnswersNullWithoutASettingsFileEvenWithOtherKeys) {
  test_support::StderrCapture quiet;
  // Keys the command does not read, including a non-string notesDir, do not matter; with no
  // settings file the answer is null.
  auto [handled, answer] = dispatch("read_config", R"({"notesDir":5,"appHandle":"x"})");
  EXPECT_TRUE(handled);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, "null");
}

TEST_F(DispatchTest, ReadConfigAnswersTheCodeAndANullFolder) {
  store_config(R"({"pairing_code":"AB12CD","notes_dir":"/notes"})");
  test_support::StderrCapture quiet;
  auto [handled, answer] = dispatch("read_config");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  // The stored "/notes" does not come back: the answer carries the code and null for the folder.
  EXPECT_EQ(answer->json, R"({"pairing_code":"AB12CD","notes_dir":null})");
}

TEST_F(DispatchTest, AHandlerFailureIsRejectedWithItsTextAsAJsonString) {
  // A number where a string is expected makes the settings unparsable, and the parser's message,
  // with its line and column, becomes the rejection.
  store_config("{\"pairing_code\":\"\\\"引号\\\"\",\"notes_dir\":1}");
  test_support::StderrCapture quiet;
  auto [handled, answer] = dispatch("read_config");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->resolved);
  EXPECT_EQ(answer->json,
            R"("解析配置文件失败: invalid type: number, expected a string at line 1, column 42")");
}

TEST_F(DispatchTest, SaveNotesDirNeedsATextArgument) {
  struct Case {
    const char* args;
    std::string rejection;
  };
  // The missing key, the snake_case spelling and a non-object "null" count as missing; a present
  // key that is not a string, null included, counts as not a string.
  const Case cases[] = {
      {"{}", shell::missing_argument_text("save_notes_dir", "notesDir")},
      {R"({"notes_dir":"/a"})", shell::missing_argument_text("save_notes_dir", "notesDir")},
      {"null", shell::missing_argument_text("save_notes_dir", "notesDir")},
      {R"({"notesDir":null})", shell::argument_not_string_text("save_notes_dir", "notesDir")},
      {R"({"notesDir":42})", shell::argument_not_string_text("save_notes_dir", "notesDir")},
      {R"({"notesDir":{"path":"/a"}})", shell::argument_not_string_text("save_notes_dir", "notesDir")},
  };
  for (const Case& c : cases) {
    auto [handled, answer] = dispatch("save_notes_dir", c.args);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(answer) << c.args;
    EXPECT_FALSE(answer->resolved) << c.args;
    // The rejection is the error text encoded as a JSON string.
    EXPECT_EQ(answer->json, nlohmann::json(c.rejection).dump()) << c.args;
  }
  // None of the refused calls wrote a settings file.
  EXPECT_FALSE(fs::exists(config_dir() / "config.json"));
}

TEST_F(DispatchTest, SaveNotesDirStoresTheTextAsSentAndAnswersNull) {
  test_support::StderrCapture quiet;
  // Surrounding spaces are kept and the extra key is ignored. The new file has pairing_code null
  // and is written with two-space indentation.
  auto [handled, answer] = dispatch("save_notes_dir", R"({"notesDir":" /笔记 ","other":1})");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, "null");
  EXPECT_EQ(read_file(config_dir() / "config.json"),
            "{\n  \"pairing_code\": null,\n  \"notes_dir\": \" /笔记 \"\n}");

  // Text that is only whitespace, here an ideographic space and a tab, is rejected with the
  // blank-path text.
  auto [_, blank] = dispatch("save_notes_dir", R"({"notesDir":" \u3000\t"})");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->resolved);
  EXPECT_EQ(blank->json, R"("目录路径不能为空")");
}

TEST_F(DispatchTest, UnbindDeviceAnswersNull) {
  store_config(R"({"pairing_code":"AB12CD","notes_dir":"/notes"})");
  test_support::StderrCapture quiet;
  auto [handled, answer] = dispatch("unbind_device");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, "null");
  EXPECT_EQ(read_file(config_dir() / "config.json"),
            "{\n  \"pairing_code\": null,\n  \"notes_dir\": \"/notes\"\n}");
}

// read_config settles inside dispatch_command itself, without starting a task and without
// join_tasks.
TEST_F(DispatchTest, AtOnceCommandsAnswerBeforeReturningOnTheCallingThread) {
  auto call = make_call("read_config", "{}", app_);
  test_support::StderrCapture quiet;
  EXPECT_TRUE(dispatch_command(call.invoke));
  EXPECT_EQ(call.record->answers(), 1);
  EXPECT_EQ(app_->tasks_started(), 0u);
}

}  // namespace
}  // namespace memoquill::app
