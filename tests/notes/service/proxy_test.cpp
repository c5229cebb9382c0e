// The notes and bind requests, sync_notes and bind_device through a real HTTP proxy (tinyproxy)
// named by https_proxy: the proxy's answer to the tunnel request never counts as the service's,
// and every failure gets the text that it gets without a proxy.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "service_fixture.h"
#include "support/service_calls.h"
#include "support/test_app_handle.h"
#include "support/tiny_proxy.h"

namespace memoquill::test_support {
namespace {

using namespace std::chrono_literals;

// One note with the service's field names, reused as the data of notes answers.
const std::string kNote = R"({"id":"n1","book_name":"三体","content":"内容","created_at":null})";

// A test of its own proxy, with https_proxy naming it while the test runs.
class ThroughProxy {
 public:
  // proxy is declared before variables, so the proxy is up and its url known when variables is
  // built; destruction runs in reverse, so variables goes first.
  explicit ThroughProxy(TinyProxy::Options options = {})
      : proxy(std::move(options)), variables(proxy.url()) {}
  TinyProxy proxy;
  ProxyVariables variables;
};

// One way for a proxied request to fail: the notes request's full error, and only the start of the
// bind request's error, whose remainder is not fixed.
struct FailureCase {
  std::string name;
  std::function<std::string(StandIn&)> arrange;  // gives the origin to ask
  TinyProxy::Options proxy;
  StandIn::Certificate certificate = StandIn::Certificate::trusted;
  std::string notes_error;
  std::string bind_error_start;
  std::chrono::milliseconds timeout = http::kRequestTimeout;  // short only where the wait is the point
};

std::string served_by(StandIn& standin) { return standin.origin(); }

std::vector<FailureCase> failure_cases() {
  // One never-answering reply serves both routes; the case's 3 s client timeout ends the wait, yet
  // the notes text still names 30 seconds.
  Reply silent = json_reply("{}");
  silent.behaviour = Reply::Behaviour::never_answer;
  return {
      {"the service never answers",
       [silent](StandIn& standin) {
         standin.answer_notes(silent);
         standin.answer_bind(silent);
         return standin.origin();
       },
       {},
       StandIn::Certificate::trusted,
       "网络请求超时(30秒)",
       "网络请求失败: Operation timed out",
       3s},
      {"the service's certificate is untrusted",
       served_by,
       {},
       StandIn::Certificate::untrusted,
       "无法连接到服务器",
       "网络请求失败: SSL certificate problem"},
      {"nothing listens behind the proxy",
       [](StandIn&) { return "https://127.0.0.1:" + std::to_string(closed_port()); },
       {},
       StandIn::Certificate::trusted,
       "无法连接到服务器",
       "网络请求失败: "},
      {"the proxy forbids the port",
       served_by,
       {.connect_ports = {1}},
       StandIn::Certificate::trusted,
       "无法连接到服务器",
       "网络请求失败: CONNECT tunnel failed, response 403"},
      {"the proxy asks for credentials",
       served_by,
       {.connect_ports = {}, .requires_credentials = true},
       StandIn::Certificate::trusted,
       "无法连接到服务器",
       "网络请求失败: CONNECT tunnel failed, response 407"},
  };
}

TEST(ProxiedRequests, FailuresGetTheTextsTheyGetWithoutAProxy) {
  for (const FailureCase& c : failure_cases()) {
    ThroughProxy through(c.proxy);
    StandIn standin(0, c.certificate);
    std::string origin = c.arrange(standin);
    // The client is built after the proxy variables are set and takes the case's timeout.
    auto client = make_client(c.timeout);
    EXPECT_EQ(fetch_notes(endpoint_at(origin, client), "AB12CD").error(), c.notes_error) << c.name;
    std::string bind_error = post_bind(endpoint_at(origin, client), "AB12CD").error();
    EXPECT_TRUE(bind_error.starts_with(c.bind_error_start)) << c.name << ": " << bind_error;
    // Shows the request went through the proxy and not straight to the origin.
    EXPECT_FALSE(through.proxy.requests().empty()) << c.name << ": the proxy was not asked";
  }
}

TEST(ProxiedRequests, AProxyThatHangsUpOnTheTunnelRequestIsNoConnection) {
  SilentProxy proxy(SilentProxy::AfterTheRequest::hangs_up);
  ProxyVariables variables(proxy.url());
  StandIn standin;
  auto endpoint = endpoint_at(standin.origin(), make_client());
  EXPECT_EQ(fetch_notes(endpoint, "AB12CD").error(), "无法连接到服务器");
  std::string bind_error = post_bind(endpoint, "AB12CD").error();
  EXPECT_TRUE(bind_error.starts_with("网络请求失败: ")) << bind_error;
  EXPECT_EQ(proxy.requests().size(), 2u);
  EXPECT_TRUE(standin.requests().empty());
}

TEST(ProxiedRequests, TheServicesAnswerIsTheOneBehindTheTunnel) {
  ThroughProxy through;
  StandIn standin;
  Reply notes = json_reply(R"({"code":0,"data":[)" + kNote + "]}");
  notes.content_type = "application/json; charset=utf-8";
  standin.answer_notes(notes);
  standin.answer_bind(json_reply(R"({"code":0,"message":"绑定成功"})", 201));
  auto endpoint = endpoint_at(standin.origin(), make_client());

  StderrCapture capture;
  auto fetched = fetch_notes(endpoint, "AB12CD");
  std::vector<std::string> lines = lines_of(capture.finish());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->size(), 1u);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "fetch_notes_impl: HTTP 状态码: 200 OK");

  auto bound = post_bind(endpoint, "AB12CD");
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(bound->dump(), R"({"code":0,"message":"绑定成功"})");

  // A 404 from the service behind the tunnel is reported as HTTP 404 and is not hidden by the
  // proxy's successful CONNECT.
  standin.answer_notes(json_reply(R"({"code":0,"data":[]})", 404));
  EXPECT_EQ(fetch_notes(endpoint, "AB12CD").error(), "服务器返回错误: HTTP 404");

  // One tunnel, kept for the later requests.
  std::vector<std::string> expected = {"CONNECT 127.0.0.1:" + std::to_string(standin.port()) + " HTTP/1.1"};
  EXPECT_EQ(through.proxy.requests(), expected);
  EXPECT_EQ(standin.requests().size(), 3u);
}

// The commands the page calls, with their settings files.
using ProxiedCommands = AppFilesTest;

TEST_F(ProxiedCommands, ATimeOutStopsThePollingAndTheNextSyncWritesTheNotes) {
  ThroughProxy through;
  StandIn standin;
  store_config(R"({"pairing_code":"AB12CD","notes_dir":")" + notes_dir().string() + "\"}");

  // A new tunnel: the proxy's answer to it comes first.
  Reply silent = json_reply("{}");
  silent.behaviour = Reply::Behaviour::never_answer;
  standin.answer_notes(silent);
  // make_client(3s) keeps the wait short, yet the error still names 30 seconds, the text the page
  // tells apart.
  std::string error = sync_and_wait(app, endpoint_at(standin.origin(), make_client(3s))).error();
  EXPECT_EQ(error, "网络请求超时(30秒)");
  EXPECT_NE(error.find("超时"), std::string::npos) << "the page stops polling on it";

  standin.answer_notes(json_reply(R"({"code":0,"data":[)" + kNote + "]}"));
  auto written = sync_and_wait(app, endpoint_at(standin.origin(), make_client()));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(notes_dir() / "三体.md"));
  // Each sync has its own client, and each opens its own tunnel.
  EXPECT_EQ(through.proxy.requests().size(), 2u);
}

TEST_F(ProxiedCommands, BindThroughARefusedTunnelIsARequestFailureAndStoresNothing) {
  StandIn standin;
  standin.answer_bind(json_reply(R"({"code":0})"));
  {
    // The refusing proxy lives only in this block, so its variables are gone before the open proxy
    // is set up.
    ThroughProxy refusing({.connect_ports = {1}});
    auto result = bind_and_wait(app, endpoint_at(standin.origin(), make_client()), "abc123");
    EXPECT_EQ(result.error(), "网络请求失败: CONNECT tunnel failed, response 403");
    EXPECT_FALSE(std::filesystem::exists(config_file()));
    EXPECT_TRUE(standin.requests().empty());
  }
  ThroughProxy open;
  auto result = bind_and_wait(app, endpoint_at(standin.origin(), make_client()), "abc123");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(config_file()), "{\n  \"pairing_code\": \"ABC123\",\n  \"notes_dir\": null\n}");
}

}  // namespace
}  // namespace memoquill::test_support
