// sync_notes and bind_device through the dispatcher, against a stand-in on the build's own
// service origin (ctest runs these one at a time: they share the port).
#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "http/build_settings.h"
#include "shell/errors.h"
#include "support/recording_responder.h"
#include "support/standin/sample_notes.h"
#include "support/standin/standin.h"
#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {
namespace {

// Reads the digits after the last colon of the build's service origin as the port, so the StandIn
// listens where the dispatcher sends its requests; an origin ending in ":8443" gives 8443.
std::uint16_t origin_port() {
  std::string_view origin = http::service_origin();
  return static_cast<std::uint16_t>(std::stoi(std::string(origin.substr(origin.rfind(':') + 1))));
}

class DispatchServiceTest : public ConfigHomeTest {
 protected:
  // Each test gets a new StandIn, so requests() holds only that test's requests.
  StandIn standin{origin_port()};
  std::shared_ptr<TestAppHandle> app = std::make_shared<TestAppHandle>();

  // Waits up to 40 seconds for the answer, then joins the app's tasks before counting, so an
  // answer given after the first is also counted. No answer becomes an unresolved "<no answer>",
  // so checks fail with readable text.
  Answer call(const std::string& command, const std::string& args) {
    RecordedCall recorded = make_call(command, args, app);
    EXPECT_TRUE(app::dispatch_command(recorded.invoke));
    auto answer = recorded.record->wait(std::chrono::seconds(40));
    app->join_tasks();
    EXPECT_EQ(recorded.record->answers(), 1);
    return answer.value_or(Answer{false, "<no answer>"});
  }
};

TEST_F(DispatchServiceTest, PairThenSync) {
  standin.answer_bind(json_reply(R"({"message":"绑定成功","code":0,"extra":1.50})"));
  // The sync request later carries pairing_code=DEMO42, so binding trims and upper-cases this code
  // before keeping it.
  Answer bound = call("bind_device", R"({"pairingCode":" demo42 "})");
  EXPECT_TRUE(bound.resolved);
  // The reply comes back reserialised: keys sorted, 1.50 as 1.5, non-ASCII text unescaped.
  EXPECT_EQ(bound.json, R"({"code":0,"extra":1.5,"message":"绑定成功"})");

  std::filesystem::path notes = temp().path() / "notes";
  RecordedCall save = make_call("save_notes_dir", nlohmann::json{{"notesDir", notes.string()}}.dump(), app);
  ASSERT_TRUE(app::dispatch_command(save.invoke));
  ASSERT_TRUE(save.record->wait()->resolved);

  standin.answer_notes(json_reply(notes_answer(sample_notes())));
  Answer synced = call("sync_notes", "{}");
  ASSERT_TRUE(synced.resolved) << synced.json;
  EXPECT_EQ(nlohmann::json::parse(synced.json).size(), 4u);
  EXPECT_EQ(standin.requests().back().target, "/api/client/notes?pairing_code=DEMO42");
  // The same answer a second time gives an empty array, because notes from the first sync are not
  // answered again.
  EXPECT_EQ(call("sync_notes", "{}").json, "[]");

  standin.answer_notes(json_reply(R"({"code":1,"message":"连接已失效"})"));
  Answer refused = call("sync_notes", "{}");
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.json, R"("连接已失效")");
}

TEST_F(DispatchServiceTest, BindWithoutItsArgumentSendsNothing) {
  Answer answer = call("bind_device", "{}");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.json, nlohmann::json(shell::missing_argument_text("bind_device", "pairingCode")).dump());
  // A hyphen fails the character check, and neither call reaches the service.
  EXPECT_EQ(call("bind_device", R"({"pairingCode":"AB-123"})").json, R"("配对码只能包含字母和数字")");
  EXPECT_TRUE(standin.requests().empty());
}

TEST_F(DispatchServiceTest, SyncWithoutPairingIsRejected) {
  EXPECT_EQ(call("sync_notes", "{}").json, R"("未绑定设备")");
}

}  // namespace
}  // namespace memoquill::test_support
