// The bind request and the pairing command against the stand-in.
#include <unicode/uloc.h>

#include <gtest/gtest.h>

#include "notes/service/bind_device.h"
#include "notes/settings.h"
#include "service_fixture.h"
#include "support/service_calls.h"
#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {
namespace {

class BindRequestTest : public ServiceTest {};

TEST_F(BindRequestTest, PostsTheOneMemberBodyAndAnswersAnyJson) {
  // A 500 with a JSON body is still a value, not an error; dump() writes the keys sorted, so code
  // comes before message.
  standin.answer_bind(json_reply(R"({"message":"服务器错误","code":500})", 500));
  auto answer = post_bind(endpoint(), "ABC123");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"code":500,"message":"服务器错误"})");
  auto request = standin.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/client/bind");
  EXPECT_EQ(request.body, R"({"pairing_code":"ABC123"})");
  EXPECT_EQ(request.headers.find("content-type")->second, "application/json");

  // A top-level array is accepted as well, so post_bind does not insist on an object.
  standin.answer_bind(json_reply("[]"));
  EXPECT_EQ(post_bind(endpoint(), "ABC123")->dump(), "[]");

  // 128 levels are read, with a value in the innermost one; 129 are not (below).
  std::string deep = std::string(127, '[') + R"({"code":1})" + std::string(127, ']');
  // The body has no spaces, so dump() must give back exactly the bytes that were sent.
  standin.answer_bind(json_reply(deep));
  auto deep_answer = post_bind(endpoint(), "ABC123");
  ASSERT_TRUE(deep_answer) << deep_answer.error();
  EXPECT_EQ(deep_answer->dump(), deep);
}

// Each of the replies below has to fail with the same decode text: an HTML error page, a UTF-8
// byte order mark before the object, 200 and 129 levels of nesting, bytes after a NUL, and a
// number beyond double range.
TEST_F(BindRequestTest, ABodyThatIsNotJsonFailsToDecode) {
  Reply html = json_reply("<html>502 Bad Gateway</html>", 502);
  html.content_type = "text/html";
  Reply bom = json_reply("\xEF\xBB\xBF{\"code\":0}");
  Reply deep = json_reply(std::string(200, '[') + std::string(200, ']'));
  Reply deep129 = json_reply(std::string(129, '[') + "1" + std::string(129, ']'));
  // The length 30 keeps the NUL and the four junk bytes in the body: the object is 25 bytes, the
  // NUL is the 26th and junk takes the last four.
  Reply nul = json_reply(std::string("{\"code\":0,\"message\":\"ok\"}\0junk", 30));
  Reply overflow = json_reply(R"({"code":0,"size":1e400})");
  for (const Reply& reply : {html, bom, deep, deep129, nul, overflow}) {
    standin.answer_bind(reply);
    EXPECT_EQ(post_bind(endpoint(), "ABC123").error(), "解析响应失败: error decoding response body")
        << reply.body;
  }
}

// Uses its own client and a port with nothing listening, so the send itself fails; only the prefix
// is fixed, and the rest of the text varies with the failure.
TEST(BindRequestConnect, EveryFailureToSendIsARequestFailure) {
  auto client = make_client();
  std::string error =
      post_bind(endpoint_at("https://127.0.0.1:" + std::to_string(closed_port()), client), "A").error();
  EXPECT_TRUE(error.starts_with("网络请求失败: ")) << error;
}

// Upper-casing uses full Unicode case mapping, so one character can become two, as ß gives SS and
// the ligature ﬁ gives FI; trimming removes ideographic and no-break spaces as well as ASCII
// whitespace.
TEST(PairingCode, IsTrimmedAndUpperCasedWithTheRootLocale) {
  EXPECT_EQ(service::normalize_pairing_code(" abc123 "), "ABC123");
  EXPECT_EQ(service::normalize_pairing_code("\xE3\x80\x80"
                                            "abc123\xC2\xA0\n"),
            "ABC123");  // U+3000, U+00A0
  EXPECT_EQ(service::normalize_pairing_code("ßßß"), "SSSSSS");
  EXPECT_EQ(service::normalize_pairing_code("ﬁ"), "FI");
  UErrorCode status = U_ZERO_ERROR;
  // Under a Turkish default locale a locale-aware mapping would turn i into dotted İ, so the
  // expected IIIIII shows the root locale is used; the default is then set to en_US.
  uloc_setDefault("tr_TR", &status);
  EXPECT_EQ(service::normalize_pairing_code("iiiiii"), "IIIIII");
  uloc_setDefault("en_US", &status);
}

// Unlike BindRequestTest, this goes through bind_and_wait with the app's settings files from
// AppFilesTest, so codes are validated and the config file is written.
class BindDeviceTest : public AppFilesTest {
 protected:
  StandIn standin;
  std::shared_ptr<http::HttpClient> client = make_client();

  // Binds and gives the result and the diagnostic lines.
  std::pair<Result<nlohmann::json>, std::vector<std::string>> bind(const std::string& code) {
    // Standard error is captured only while the bind runs, so the lines hold just the command's
    // own diagnostics.
    StderrCapture capture;
    auto result = bind_and_wait(app, endpoint_at(standin.origin(), client), code);
    return {std::move(result), lines_of(capture.finish())};
  }
};

TEST_F(BindDeviceTest, RefusesCodesThatAreNotSixLettersOrDigits) {
  struct Case {
    std::string code, error;
  };
  // Accented and CJK letters are refused as well; every refusal comes before any request, any
  // write and any diagnostic line.
  for (const Case& c :
       {Case{"ABC12", "配对码必须为6位"}, Case{"ABC1234", "配对码必须为6位"}, Case{"", "配对码必须为6位"},
        Case{"      ", "配对码必须为6位"}, Case{"ABC-12", "配对码只能包含字母和数字"},
        Case{"ééé", "配对码只能包含字母和数字"}, Case{"你好", "配对码只能包含字母和数字"}}) {
    auto [answer, lines] = bind(c.code);
    EXPECT_EQ(answer.error(), c.error) << c.code;
    EXPECT_TRUE(lines.empty()) << c.code;
  }
  EXPECT_TRUE(standin.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(BindDeviceTest, AnAcceptedCodeIsStoredBesideTheStoredFolder) {
  // A folder is already stored, and the bind has to keep it while it replaces the null pairing
  // code.
  store_config(R"({"pairing_code":null,"notes_dir":"/笔记"})");
  standin.answer_bind(json_reply(R"({"message":"绑定成功","code":0})"));
  // Surrounding spaces are trimmed and each ß becomes SS, so the four characters ßß12 become the
  // six-character SSSS12, which passes the length check and is what gets sent and stored.
  auto [answer, lines] = bind(" ßß12 ");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"code":0,"message":"绑定成功"})");
  EXPECT_EQ(standin.requests().at(0).body, R"({"pairing_code":"SSSS12"})");
  // Written with two-space indentation and with pairing_code before notes_dir, which is not
  // alphabetical order.
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": \"SSSS12\",\n  \"notes_dir\": \"/笔记\"\n}");
  std::vector<std::string> expected = {"bind_device: config_path = " + config_file().string(),
                                       "bind_device: saving config to " + config_file().string(),
                                       "bind_device: config saved successfully"};
  EXPECT_EQ(lines, expected);
}

TEST_F(BindDeviceTest, WithoutAReadableSettingsFileTheFolderIsNull) {
  standin.answer_bind(json_reply(R"({"code":0})"));
  // With no settings file the folder is written as null; a file that is not JSON is replaced the
  // same way, folder null, and the bind still succeeds.
  ASSERT_TRUE(bind("abc123").first);
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": \"ABC123\",\n  \"notes_dir\": null\n}");
  write_file(config_file(), "not json");
  ASSERT_TRUE(bind("abc124").first);
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": \"ABC124\",\n  \"notes_dir\": null\n}");
}

TEST_F(BindDeviceTest, ARefusalIsAnsweredAndLoggedButNotStored) {
  // Only these answers are checked here: 0.0, the string "0", -0, null, an array and a bare number
  // all count as refusals.
  for (std::string body :
       {R"({"code":0.0,"message":"x"})", R"({"code":"0"})", R"({"code":-0})", "null", "[1]", "7"}) {
    standin.answer_bind(json_reply(body));
    auto [answer, lines] = bind("ABC123");
    ASSERT_TRUE(answer) << body;
    // A refusal is still handed back as the parsed answer, so the caller sees what the service
    // said.
    EXPECT_EQ(*answer, nlohmann::json::parse(body));
    ASSERT_EQ(lines.size(), 2u) << body;
    EXPECT_TRUE(lines[1].starts_with("bind_device: API returned error: ")) << lines[1];
  }
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  standin.answer_bind(json_reply(R"({"code":0.0,"message":"无效","extra":[true,null]})"));
  // The refusal is logged in a tagged debug form with the keys sorted (code, extra, message), and
  // the float 0.0 stays Number(0.0).
  EXPECT_EQ(
      bind("ABC123").second.at(1),
      "bind_device: API returned error: Object {\"code\": Number(0.0), \"extra\": Array [Bool(true), Null], "
      "\"message\": String(\"无效\")}");
}

TEST_F(BindDeviceTest, AnAcceptanceFollowedByANulByteIsNoAnswer) {
  // The length 18 keeps the NUL and what follows: {"code":0} is 10 bytes, the NUL is the 11th and
  // {"junk" is the last 7, so a parser that stopped at the NUL would see an acceptance.
  standin.answer_bind(json_reply(std::string("{\"code\":0}\0{\"junk\"", 18)));
  auto [answer, lines] = bind("ABC123");
  EXPECT_EQ(answer.error(), "解析响应失败: error decoding response body");
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(BindDeviceTest, FailuresOfTheFolderAndOfTheWrite) {
  // When the config folder cannot be resolved, the bind fails before any request is sent.
  app->fail_config_dir("no roaming folder");
  auto [unresolved, lines] = bind("ABC123");
  EXPECT_EQ(unresolved.error(), "获取应用配置目录失败: no roaming folder");
  EXPECT_TRUE(standin.requests().empty());

  // A fresh handle drops the injected folder failure.
  app = std::make_shared<TestAppHandle>();
  // The request succeeds but the write fails, so the log holds only its first two lines and no
  // success line.
  std::filesystem::create_directories(config_file());  // a folder where config.json belongs
  standin.answer_bind(json_reply(R"({"code":0})"));
  auto [unwritten, write_lines] = bind("ABC123");
  EXPECT_TRUE(unwritten.error().starts_with("写入配置文件失败: ")) << unwritten.error();
  EXPECT_EQ(write_lines.size(), 2u);  // config_path, saving config to
}

}  // namespace
}  // namespace memoquill::test_support
