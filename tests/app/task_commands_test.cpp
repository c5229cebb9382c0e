// The task path of the dispatcher, through command rows of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/dispatch.h"
#include "shell/errors.h"
#include "support/recording_responder.h"
#include "support/test_app_handle.h"

namespace memoquill::app {
namespace {

using test_support::make_call;
using test_support::TestAppHandle;

// Shared by every handler run, and atomic because InTask handlers run on task threads rather than
// on the test thread.
std::atomic<int> ran{0};
std::thread::id ran_on;

// When pairingCode is missing or not text, the argument error is forwarded unchanged; otherwise
// the code is echoed back, so {"pairingCode":"AB12CD","x":1} answers {"code":"AB12CD"} and x is
// ignored.
Result<std::string> echo_code(shell::AppHandle&, const CommandArgs& args) {
  ++ran;
  ran_on = std::this_thread::get_id();
  auto code = args.text("pairingCode");
  if (!code) return std::move(code).take_error();
  return nlohmann::json({{"code", *code}}).dump();
}

Result<std::string> throws(shell::AppHandle&, const CommandArgs&) { throw std::runtime_error("boom"); }
// Throws a value outside the std::exception hierarchy, so the catch-all path is exercised as well.
Result<std::string> throws_other(shell::AppHandle&, const CommandArgs&) { throw 42; }

constexpr Command kEcho{"bind_device", InTask{&echo_code}};
constexpr Command kThrows{"sync_notes", InTask{&throws}};
constexpr Command kThrowsOther{"sync_notes", InTask{&throws_other}};
// Runs the same throwing handler at once instead of in a task, showing that this mode also settles
// the call on an exception.
constexpr Command kThrowsAtOnce{"read_config", AtOnce{&throws}};

class TaskCommandTest : public ::testing::Test {
 protected:
  // The counter is global, so each test starts it from zero.
  void SetUp() override { ran = 0; }
  std::shared_ptr<TestAppHandle> app_ = std::make_shared<TestAppHandle>();
};

TEST_F(TaskCommandTest, TheCallMovesIntoATaskThatReadsTheArgumentsThere) {
  auto call = make_call("bind_device", R"({"pairingCode":"AB12CD","x":1})", app_);
  run_command(kEcho, call.invoke);
  // run_command takes the call by move, which leaves the caller's responder empty.
  EXPECT_FALSE(call.invoke.responder) << "the whole call moved into the task";
  EXPECT_EQ(app_->tasks_started(), 1u);
  auto answer = call.record->wait();
  app_->join_tasks();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, R"({"code":"AB12CD"})");
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(call.record->answers(), 1);
}

TEST_F(TaskCommandTest, AMissingArgumentIsRejectedByTheTask) {
  for (const char* args : {"{}", R"({"pairingCode":123})", "not json"}) {
    auto call = make_call("bind_device", args, app_);
    run_command(kEcho, call.invoke);
    app_->join_tasks();
    auto answer = call.record->answer();
    ASSERT_TRUE(answer) << args;
    EXPECT_FALSE(answer->resolved);
    // Only a number is reported as not text; an empty object and unparsable text are both reported
    // as a missing argument.
    std::string expected = std::string(args) == R"({"pairingCode":123})"
                               ? shell::argument_not_string_text("bind_device", "pairingCode")
                               : shell::missing_argument_text("bind_device", "pairingCode");
    // A rejection's text arrives JSON-encoded as a string.
    EXPECT_EQ(answer->json, nlohmann::json(expected).dump()) << args;
  }
}

TEST_F(TaskCommandTest, AnExceptionStillSettlesTheCallOnce) {
  for (const Command* command : {&kThrows, &kThrowsOther, &kThrowsAtOnce}) {
    auto call = make_call(std::string(command->name), "{}", app_);
    run_command(*command, call.invoke);
    app_->join_tasks();
    ASSERT_EQ(call.record->answers(), 1) << command->name;
    auto answer = call.record->answer();
    EXPECT_FALSE(answer->resolved);
    // The answer is a JSON string that starts with the fixed prefix used for a command that ended
    // by exception.
    EXPECT_TRUE(nlohmann::json::parse(answer->json).get<std::string>().starts_with("命令意外中止"))
        << answer->json;
  }
}

TEST_F(TaskCommandTest, OverlappingCallsEachGetTheirOwnAnswer) {
  std::vector<test_support::RecordedCall> calls;
  for (int i = 0; i < 8; ++i) {
    // For i = 0 this builds {"pairingCode":"C0"}; distinct codes show that no answer went to
    // another call.
    calls.push_back(make_call("bind_device", R"({"pairingCode":"C)" + std::to_string(i) + "\"}", app_));
  }
  for (auto& call : calls) run_command(kEcho, call.invoke);
  app_->join_tasks();
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(calls[i].record->answers(), 1);
    EXPECT_EQ(calls[i].record->answer()->json, R"({"code":"C)" + std::to_string(i) + "\"}");
  }
  // All eight handlers ran, although every call was started before any join.
  EXPECT_EQ(ran, 8);
}

}  // namespace
}  // namespace memoquill::app
