// The notes request against the stand-in: every failure text, the five diagnostic lines, decoding.
#include <gtest/gtest.h>

#include "http/http_client.h"
#include "notes/service/debug_notation.h"
#include "service_fixture.h"
#include "support/temp_dir.h"

namespace memoquill::test_support {
namespace {

// One note in object form, with a null created_at.
const std::string kNote = R"({"id":"n1","book_name":"三体","content":"内容","created_at":null})";

class NotesRequestTest : public ServiceTest {
 protected:
  // Fetches with `reply` and gives the result and the diagnostic lines.
  std::pair<Result<std::vector<Note>>, std::vector<std::string>> fetch(Reply reply,
                                                                       const std::string& code = "AB12CD") {
    // The capture is finished only after fetch_notes returns, so it holds every line the request
    // wrote.
    standin.answer_notes(std::move(reply));
    StderrCapture capture;
    auto result = fetch_notes(endpoint(), code);
    return {std::move(result), lines_of(capture.finish())};
  }
};

TEST_F(NotesRequestTest, WritesItsFiveLinesAndAnswersTheNotes) {
  // The second element has no text fields, so it is dropped. The count line reports 1, while the
  // debug line still shows that element.
  std::string body = R"({"message":"ok","data":[)" + kNote + R"(,{"id":1}],"code":0})";
  auto [notes, lines] = fetch(json_reply(body));
  ASSERT_TRUE(notes) << notes.error();
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ(notes->at(0), (Note{"n1", "三体", "内容", std::nullopt, std::nullopt}));
  // The five lines are the URL, the status, the raw body preview, the debug notation of the whole
  // answer, and the count of notes read.
  std::vector<std::string> expected = {
      "fetch_notes_impl: 请求 URL: " + standin.origin() + "/api/client/notes?pairing_code=AB12CD",
      "fetch_notes_impl: HTTP 状态码: 200 OK",
      "fetch_notes_impl: 原始响应体(前500字符): " + body,
      "fetch_notes_impl: API 响应: Object {\"code\": Number(0), \"data\": Array [Object {\"book_name\": "
      "String(\"三体\"), \"content\": String(\"内容\"), \"created_at\": Null, \"id\": String(\"n1\")}, "
      "Object "
      "{\"id\": Number(1)}], \"message\": String(\"ok\")}",
      "fetch_notes_impl: 解析到 1 条笔记",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(NotesRequestTest, TheLineOfALargeAnswerStaysOneLine) {
  nlohmann::json data = nlohmann::json::array();
  // Each content ends in a quote and a newline. The debug line escapes them, so the answer stays
  // one line and exactly five lines are written.
  for (int i = 0; i < 400; ++i)
    data.push_back(
        {{"id", std::to_string(i)}, {"book_name", "书"}, {"content", std::string(1000, 'x') + "\"\n"}});
  nlohmann::json answer{{"code", 0}, {"data", data}};
  auto [notes, lines] = fetch(json_reply(answer.dump()));
  ASSERT_TRUE(notes) << notes.error();
  EXPECT_EQ(notes->size(), 400u);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "fetch_notes_impl: API 响应: " + service::debug_notation(answer));
}

// An integer beyond 64 bits reads as the nearest floating number, as the JSON writer writes it.
TEST_F(NotesRequestTest, BigIntegersAreNumbersOfTheDebugLine) {
  // total is beyond 64 bits, low is one below the smallest int64, and top is the largest uint64.
  // Only total becomes a floating number.
  std::string body = R"({"code":0,"total":123456789012345678901234567890,"data":[)" + kNote +
                     R"(],"low":-9223372036854775809,"top":18446744073709551615})";
  auto [notes, lines] = fetch(json_reply(body));
  ASSERT_TRUE(notes) << notes.error();
  EXPECT_EQ(notes->size(), 1u);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "fetch_notes_impl: API 响应: " + service::debug_notation(nlohmann::json::parse(body)));
  EXPECT_NE(lines[3].find("Number(1.2345678901234568e+29)"), std::string::npos) << lines[3];
}

struct AnswerCase {
  std::string name;
  std::string body;
  // An empty text means success; otherwise the whole error text must be equal.
  std::string error;  // empty: success
  size_t notes = 0;
};

class NotesAnswerTest : public NotesRequestTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(NotesAnswerTest, OnlyTheLiteralZeroIsSuccess) {
  const AnswerCase& c = GetParam();
  auto [notes, lines] = fetch(json_reply(c.body));
  EXPECT_EQ(error_or_empty(notes), c.error) << c.body;
  if (notes) {
    EXPECT_EQ(notes->size(), c.notes) << c.body;
  }
  // Line 5 only on success.
  EXPECT_EQ(lines.size(), c.error.empty() ? 5u : 4u) << c.body;
}

// Only the integer literal 0 counts as success: 0.0, -0, 0e0, "0", false, null and a missing code
// all fail. A text message replaces the general failure text, while a message that is not text
// does not.
INSTANTIATE_TEST_SUITE_P(
    Answers, NotesAnswerTest,
    ::testing::Values(
        AnswerCase{"CodeZero", R"({"code":0})", ""}, AnswerCase{"DataNull", R"({"code":0,"data":null})", ""},
        AnswerCase{"DataObject", R"({"code":0,"data":{}})", ""},
        AnswerCase{"TwoNotesWithSpaceAround", R"( {"code":0,"data":[)" + kNote + "," + kNote + "]}\t ", "",
                   2},
        AnswerCase{"CodeFloatZero", R"({"code":0.0,"data":[)" + kNote + "]}", "获取笔记失败"},
        AnswerCase{"CodeMinusZero", R"({"code":-0,"data":[)" + kNote + "]}", "获取笔记失败"},
        AnswerCase{"CodeExponentZero", R"({"data":[)" + kNote + R"(],"code":0e0})", "获取笔记失败"},
        AnswerCase{"CodeString", R"({"code":"0","data":[]})", "获取笔记失败"},
        AnswerCase{"CodeFalse", R"({"code":false})", "获取笔记失败"},
        AnswerCase{"CodeNull", R"({"code":null})", "获取笔记失败"},
        AnswerCase{"NoCode", R"({"data":[]})", "获取笔记失败"},
        AnswerCase{"MessageText", R"({"code":1,"message":"配对码无效"})", "配对码无效"},
        AnswerCase{"MessageNumber", R"({"code":1,"message":5})", "获取笔记失败"},
        AnswerCase{"MessageWithTimeOut", R"({"code":1,"message":"超时了"})", "超时了"},
        AnswerCase{"Array", "[]", "获取笔记失败"}, AnswerCase{"String", R"("text")", "获取笔记失败"},
        AnswerCase{"Null", "null", "获取笔记失败"},
        // One value per key: the last one given.
        AnswerCase{"LastCodeWins", R"({"code":1,"code":0,"data":[)" + kNote + "]}", "", 1},
        AnswerCase{"LastMessageWins", R"({"code":0,"message":"a","code":1,"message":"b"})", "b"}),
    [](const auto& info) { return info.param.name; });

TEST_F(NotesRequestTest, AnEmptyMessageIsAnEmptyErrorText) {
  auto [notes, lines] = fetch(json_reply(R"({"code":1,"message":""})"));
  ASSERT_FALSE(notes);
  // A text message is used as given, even when it is empty.
  EXPECT_EQ(notes.error(), "");
}

TEST_F(NotesRequestTest, TextThatIsNotOneJsonValueFailsToParse) {
  // The cases are an empty body, trailing text, a trailing comma and HTML. None of them is one
  // JSON value, so the debug and count lines are missing and three lines are left.
  for (std::string body : {"", "{\"code\":0} x", "{\"code\":0,}", "<html></html>"}) {
    auto [notes, lines] = fetch(json_reply(body));
    ASSERT_FALSE(notes) << body;
    EXPECT_TRUE(notes.error().starts_with("解析响应失败: ")) << notes.error();
    EXPECT_GT(notes.error().size(), std::string_view("解析响应失败: ").size()) << "the reader's own text";
    EXPECT_EQ(lines.size(), 3u) << body;
  }
}

TEST_F(NotesRequestTest, NestingIsLimitedTo128Levels) {
  auto nested = [](int depth) {
    // The object is one level and the brackets add depth - 1 more, so nested(128) is 128 levels
    // deep.
    return R"({"code":0,"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(fetch(json_reply(nested(128))).first);
  auto [notes, lines] = fetch(json_reply(nested(129)));
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error(), "解析响应失败: nesting deeper than 128 levels");
}

TEST_F(NotesRequestTest, AnErrorStatusEndsBeforeTheBody) {
  Reply reply = json_reply(R"({"code":0,"data":[]})", 404);
  // The body is never read: only the URL and status lines are written, even though the body holds
  // a success answer.
  auto [notes, lines] = fetch(reply);
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error(), "服务器返回错误: HTTP 404");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "fetch_notes_impl: HTTP 状态码: 404 Not Found");

  // fetch takes its Reply by value, so the same reply is reused with another status. An unknown
  // code gets "<unknown status code>" as its reason.
  reply.status = 599;
  auto [unknown, unknown_lines] = fetch(reply);
  EXPECT_EQ(unknown.error(), "服务器返回错误: HTTP 599");
  EXPECT_EQ(unknown_lines.at(1), "fetch_notes_impl: HTTP 状态码: 599 <unknown status code>");
}

TEST_F(NotesRequestTest, TheCharsetAndAByteOrderMarkDecideTheText) {
  // {"code":1,"message":"配对码无效"} in GBK.
  std::string gbk =
      std::string(R"({"code":1,"message":")") + "\xC5\xE4\xB6\xD4\xC2\xEB\xCE\xDE\xD0\xA7" + "\"}";
  Reply reply = json_reply(gbk);
  // The declared charset decides the decoding. Without one, the bytes are read as UTF-8 and the
  // bytes that are not valid UTF-8 become U+FFFD.
  reply.content_type = "application/json; charset=GBK";
  EXPECT_EQ(fetch(reply).first.error(), "配对码无效");
  reply.content_type = "application/json";
  std::string error = fetch(reply).first.error();
  EXPECT_NE(error.find("\xEF\xBF\xBD"), std::string::npos) << "decoded as UTF-8 with U+FFFD";
  EXPECT_EQ(error.find("配对码"), std::string::npos);

  // A UTF-8 byte order mark wins over the declared gbk. The mark is left out of the preview.
  reply = json_reply("\xEF\xBB\xBF{\"code\":0,\"data\":[" + kNote + "]}");
  reply.content_type = "application/json; charset=gbk";
  auto [notes, lines] = fetch(reply);
  ASSERT_TRUE(notes) << notes.error();
  EXPECT_EQ(notes->size(), 1u);
  EXPECT_EQ(lines[2], "fetch_notes_impl: 原始响应体(前500字符): {\"code\":0,\"data\":[" + kNote + "]}");
}

// A long UTF-8 body is checked as it is parsed; malformed bytes anywhere still become U+FFFD, in
// the preview as in the notes.
TEST_F(NotesRequestTest, MalformedBytesOfALongBodyBecomeReplacementCharacters) {
  const std::string padding(600, 'x');
  std::string head = R"({"code":0,"data":[{"id":"n1","book_name":"书","content":")";
  // The bad byte is placed inside the head's content, at byte 498, at byte 503, and near the end.
  // At 498, the three-byte U+FFFD covers bytes 498 to 500, so byte 500 is a continuation byte. The
  // cut moves back to 498 and the whole character is left out of the preview.
  for (size_t at : {head.size() + 10, size_t{498}, size_t{503}, head.size() + 590}) {
    std::string content = padding;
    content[at - head.size()] = '\xFF';
    std::string body = head + content + R"("}]})";
    auto [notes, lines] = fetch(json_reply(body));
    ASSERT_TRUE(notes) << notes.error();
    std::string expected = padding;
    expected.replace(at - head.size(), 1, "\xEF\xBF\xBD");
    EXPECT_EQ(notes->at(0).content, expected) << at;
    std::string text = head + expected;
    size_t cut = 500;
    while ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    EXPECT_EQ(lines.at(2), "fetch_notes_impl: 原始响应体(前500字符): " + text.substr(0, cut)) << at;
  }

  // A bad byte in a body that is not JSON gives a parse failure, with the usual three lines.
  std::string broken = "[" + padding + "\xFF";
  auto [failed, lines] = fetch(json_reply(broken));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("解析响应失败: ")) << failed.error();
  EXPECT_EQ(lines.size(), 3u);
}

TEST_F(NotesRequestTest, ThePreviewIsCutOnACharacterBoundaryWithin500Bytes) {
  std::string chinese;
  // 166 characters of three bytes are 498 bytes; a 167th would reach 501, which is past the
  // 500-byte limit. The body is not JSON, but the preview line is still written.
  for (int i = 0; i < 200; ++i) chinese += "字";  // 600 bytes
  auto [notes, lines] = fetch(json_reply(chinese));
  std::string preview;
  for (int i = 0; i < 166; ++i) preview += "字";  // 498 bytes
  EXPECT_EQ(lines.at(2), "fetch_notes_impl: 原始响应体(前500字符): " + preview);
}

TEST_F(NotesRequestTest, ThePairingCodeIsAQueryValue) {
  // &, #, space and / are percent-encoded, and é becomes its two UTF-8 bytes. The URL line shows
  // the encoded form.
  auto [notes, lines] = fetch(json_reply(R"({"code":0})"), "A&B#C d/é");
  EXPECT_EQ(standin.requests().at(0).target, "/api/client/notes?pairing_code=A%26B%23C%20d%2F%C3%A9");
  EXPECT_EQ(lines.at(0), "fetch_notes_impl: 请求 URL: " + standin.origin() +
                             "/api/client/notes?pairing_code=A%26B%23C%20d%2F%C3%A9");
  // An empty code is still sent, as an empty value.
  fetch(json_reply(R"({"code":0})"), "");
  EXPECT_EQ(standin.requests().at(1).target, "/api/client/notes?pairing_code=");
}

TEST_F(NotesRequestTest, FailuresToSendAndToReadTheBody) {
  Reply cut = json_reply(std::string(200000, ' ') + "{}");
  cut.behaviour = Reply::Behaviour::cut_mid_body;
  // A body cut off after the status gives a read failure, and only the URL and status lines.
  auto [cut_result, cut_lines] = fetch(cut);
  EXPECT_TRUE(cut_result.error().starts_with("读取响应体失败: ")) << cut_result.error();
  EXPECT_EQ(cut_lines.size(), 2u);

  Reply hops = json_reply(R"({"code":0})");
  // Eleven redirects fail the send after the URL line; three redirects are followed.
  hops.redirect_hops = 11;
  auto [hops_result, hops_lines] = fetch(hops);
  EXPECT_TRUE(hops_result.error().starts_with("网络请求失败: ")) << hops_result.error();
  EXPECT_EQ(hops_lines.size(), 1u);

  hops.redirect_hops = 3;
  EXPECT_TRUE(fetch(hops).first);
}

TEST(NotesRequestConnect, RefusedOrUntrustedIsNoConnection) {
  auto client = make_client();
  // A closed port and an untrusted certificate give the same error text.
  auto refused = fetch_notes(endpoint_at("https://127.0.0.1:" + std::to_string(closed_port()), client), "X");
  EXPECT_EQ(refused.error(), "无法连接到服务器");
  StandIn untrusted(0, StandIn::Certificate::untrusted);
  EXPECT_EQ(fetch_notes(endpoint_at(untrusted.origin(), client), "X").error(), "无法连接到服务器");
}

TEST(NotesRequestTimeout, BeforeTheAnswerAndDuringTheBody) {
  // This client waits 300 ms, but the timeout text still names 30 seconds. A stall before the
  // status times out, while a stall inside the body is a read failure.
  auto client = make_client(std::chrono::milliseconds(300));
  SilentListener silent;
  EXPECT_EQ(fetch_notes(endpoint_at(silent.origin(), client), "X").error(), "网络请求超时(30秒)");

  StandIn standin;
  Reply reply = json_reply("{}");
  reply.behaviour = Reply::Behaviour::never_answer;
  standin.answer_notes(reply);
  EXPECT_EQ(fetch_notes(endpoint_at(standin.origin(), client), "X").error(), "网络请求超时(30秒)");

  reply = json_reply(std::string(200000, ' ') + "{}");
  reply.behaviour = Reply::Behaviour::stall_mid_body;
  standin.answer_notes(reply);
  std::string error = fetch_notes(endpoint_at(standin.origin(), client), "X").error();
  EXPECT_TRUE(error.starts_with("读取响应体失败: ")) << error;
}

// The program's own client: its total time-out is 30 seconds.
TEST(NotesRequestTimeout, TheSharedClientGivesUpAfter30Seconds) {
  SilentListener silent;
  auto started = std::chrono::steady_clock::now();
  auto result = fetch_notes(service::Endpoint{silent.origin(), &http::shared_http_client}, "X");
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result.error(), "网络请求超时(30秒)");
  // The bounds allow for slow machines around the shared client's total timeout.
  EXPECT_GE(took, std::chrono::seconds(29));
  EXPECT_LT(took, std::chrono::seconds(40));
}

TEST(NotesRequestClient, AFailedBuildEndsTheRequestAndTheNextOneTriesAgain) {
  int builds = 0;
  auto client = make_client();
  StandIn standin;
  standin.answer_notes(json_reply(R"({"code":0})"));
  // The client getter fails on its first call, and the request ends with that text after the URL
  // line. The next request calls the getter again, so builds reaches 2 and the failure is not
  // kept.
  service::Endpoint endpoint{standin.origin(), [&]() -> Result<http::HttpClient*> {
                               if (++builds == 1) return fail("no network stack");
                               return client.get();
                             }};
  StderrCapture capture;
  auto first = fetch_notes(endpoint, "X");
  std::vector<std::string> lines = lines_of(capture.finish());
  EXPECT_EQ(first.error(), "构建 HTTP 客户端失败: no network stack");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "构建 HTTP 客户端失败: no network stack");
  EXPECT_TRUE(fetch_notes(endpoint, "X"));
  EXPECT_EQ(builds, 2);
}

}  // namespace
}  // namespace memoquill::test_support
