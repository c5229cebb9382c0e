/*
 * Checks HttpClient end to end against a local StandIn server and a SilentListener. It covers the
 * headers the client sends, connection reuse, redirect limits and schemes, and how the
 * Content-Type is picked. It also covers failure kinds for setup, connect, timeout and mid-body
 * errors. Each test builds a client from default_client_settings() with only the timeout changed.
 * Requests go through the blocking send/get helpers, and the test then inspects both the Exchange
 * and what the StandIn recorded.
 */
#include "http/http_client.h"

#include <gtest/gtest.h>

#include <future>

#include "support/standin/standin.h"

namespace memoquill::http {
namespace {

using memoquill::test_support::closed_port;
using memoquill::test_support::json_reply;
using memoquill::test_support::Reply;
using memoquill::test_support::SilentListener;
using memoquill::test_support::StandIn;

// Starts from default_client_settings() so the rest of the configuration matches the other tests,
// and overrides only the timeout.
std::unique_ptr<HttpClient> client_with_timeout(std::chrono::milliseconds timeout) {
  ClientSettings settings = default_client_settings();
  settings.timeout = timeout;
  auto built = build_http_client(settings);
  EXPECT_TRUE(built) << built.error();
  return std::move(built.value());
}

// client.send reports through a callback, so this waits on the future until the callback has set
// the value. That turns the call into a blocking one, and it keeps the promise, captured by
// reference, alive until it is set.
Exchange send(HttpClient& client, Request request) {
  std::promise<Exchange> answer;
  client.send(std::move(request), [&](Exchange exchange) { answer.set_value(std::move(exchange)); });
  return answer.get_future().get();
}

Exchange get(HttpClient& client, const std::string& url) {
  Request request;
  request.url = url;
  return send(client, std::move(request));
}

class HttpClientTest : public ::testing::Test {
 protected:
  StandIn standin;
  // A 30-second timeout keeps the fixture's requests clear of the timeout path, which
  // HttpClientTimeout tests on its own with 300 ms.
  std::unique_ptr<HttpClient> client = client_with_timeout(std::chrono::seconds(30));
  std::string notes_url() const { return standin.origin() + "/api/client/notes?pairing_code=AB12CD"; }
};

TEST_F(HttpClientTest, SendsOnlyHostAndAcceptOfItsOwn) {
  Reply reply = json_reply(R"({"code":0})");
  reply.content_type = "application/json; charset=utf-8";
  standin.answer_notes(reply);
  Exchange exchange = get(*client, notes_url());
  ASSERT_FALSE(exchange.failure) << exchange.failure->text;
  EXPECT_TRUE(exchange.answered);
  EXPECT_EQ(exchange.status, 200);
  EXPECT_EQ(exchange.content_type, "application/json; charset=utf-8");
  EXPECT_EQ(exchange.body, R"({"code":0})");
  // The body buffer must keep at least kBodyPadding spare bytes past its content, not just hold
  // the content.
  EXPECT_GE(exchange.body.capacity(), exchange.body.size() + kBodyPadding);

  auto received = standin.requests().at(0);
  EXPECT_EQ(received.method, "GET");
  EXPECT_EQ(received.target, "/api/client/notes?pairing_code=AB12CD");
  std::multimap<std::string, std::string> expected{{"accept", "*/*"},
                                                   {"host", "127.0.0.1:" + std::to_string(standin.port())}};
  // cpp-httplib adds the peer's address to what it received.
  received.headers.erase("remote_addr");
  received.headers.erase("remote_port");
  received.headers.erase("local_addr");
  received.headers.erase("local_port");
  EXPECT_EQ(received.headers, expected);
}

TEST_F(HttpClientTest, PostsAJsonBody) {
  // A 500 status is still an answer: the exchange has no failure and reports the status as given.
  standin.answer_bind(json_reply(R"({"code":0,"message":"ok"})", 500));
  Exchange exchange = send(*client, Request{Request::Method::post, standin.origin() + "/api/client/bind",
                                            "application/json", R"({"pairing_code":"AB12CD"})"});
  ASSERT_FALSE(exchange.failure);
  EXPECT_EQ(exchange.status, 500);
  auto received = standin.requests().at(0);
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.body, R"({"pairing_code":"AB12CD"})");
  EXPECT_EQ(received.headers.find("content-type")->second, "application/json");
  // The client must add none of Expect, User-Agent or Accept-Encoding on its own.
  EXPECT_EQ(received.headers.count("expect"), 0u);
  EXPECT_EQ(received.headers.count("user-agent"), 0u);
  EXPECT_EQ(received.headers.count("accept-encoding"), 0u);
}

TEST_F(HttpClientTest, RequestsInARowShareOneConnection) {
  standin.answer_notes(json_reply(R"({"code":0})"));
  // Twenty requests in a row on one client must reuse a single connection, which the StandIn
  // counts.
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(get(*client, notes_url()).failure);
  EXPECT_EQ(standin.connections(), 1u);
}

TEST_F(HttpClientTest, FollowsTenRedirectsButNotEleven) {
  Reply reply = json_reply(R"({"code":0})");
  // Ten hops are within the limit and end at the real reply; eleven exceed it.
  reply.redirect_hops = 10;
  standin.answer_notes(reply);
  Exchange followed = get(*client, notes_url());
  ASSERT_FALSE(followed.failure) << followed.failure->text;
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, R"({"code":0})");

  reply.redirect_hops = 11;
  standin.answer_notes(reply);
  Exchange refused = get(*client, notes_url());
  ASSERT_TRUE(refused.failure);
  // Running out of redirects is an "other" failure, and answered stays false because no final
  // answer came.
  EXPECT_EQ(refused.failure->kind, FailureKind::other);
  EXPECT_FALSE(refused.answered);
}

TEST_F(HttpClientTest, NeverFollowsARedirectToPlainHttp) {
  Reply reply;
  reply.status = 302;
  // The Location points to plain http on the same port; the client must refuse it rather than
  // follow it.
  reply.headers = {{"Location", "http://127.0.0.1:" + std::to_string(standin.port()) + "/api/client/notes"}};
  standin.answer_notes(reply);
  Exchange exchange = get(*client, notes_url());
  ASSERT_TRUE(exchange.failure);
  EXPECT_EQ(exchange.failure->kind, FailureKind::other);
  EXPECT_FALSE(exchange.answered);
  // Only the first request reached the StandIn, so the redirect was never sent.
  EXPECT_EQ(standin.requests().size(), 1u);
}

TEST_F(HttpClientTest, TheContentTypeIsTheFirstOfTheFinalAnswer) {
  // The first request, ending in =AB12CD, gets a 301 with its own Content-Type; the redirected
  // request gets a reply whose first Content-Type header comes before json_reply's.
  standin.handle_notes([](const memoquill::test_support::ReceivedRequest& received) {
    Reply reply = json_reply(R"({"code":0})");
    if (received.target.ends_with("=AB12CD")) {
      reply.status = 301;
      reply.content_type = "text/html; charset=gbk";
      reply.headers = {{"Location", "/api/client/notes?pairing_code=moved"}};
    } else {
      reply.headers = {{"Content-Type", "text/plain;\tcharset=big5 \t"}};  // sent before the reply's own
    }
    return std::make_shared<const Reply>(reply);
  });
  Exchange exchange = get(*client, notes_url());
  ASSERT_FALSE(exchange.failure) << exchange.failure->text;
  EXPECT_EQ(exchange.status, 200);
  // The trailing space and tab are trimmed, the tab inside is kept, and the 301's text/html header
  // plays no part.
  EXPECT_EQ(exchange.content_type, "text/plain;\tcharset=big5");
  EXPECT_EQ(standin.requests().size(), 2u);
}

TEST_F(HttpClientTest, ARedirectWithNoLocationToFollowIsTheAnswer) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Covers two cases: no Location header at all, and an empty one. Either way the 302 and its body
  // become the final answer.
  for (const Headers& headers : {Headers{}, Headers{{"Location", ""}}}) {
    Reply reply = json_reply(R"({"code":1})", 302);
    reply.headers = headers;
    standin.answer_notes(reply);
    Exchange exchange = get(*client, notes_url());
    ASSERT_FALSE(exchange.failure) << exchange.failure->text;
    EXPECT_TRUE(exchange.answered) << headers.size();
    EXPECT_EQ(exchange.status, 302) << headers.size();
    EXPECT_EQ(exchange.body, R"({"code":1})") << headers.size();
  }
}

TEST_F(HttpClientTest, AnOptionThatLibcurlRefusesEndsTheRequestUnsent) {
  // libcurl refuses a text option over 8,000,000 bytes.
  Exchange exchange = get(*client, notes_url() + std::string(8'000'000, 'A'));
  ASSERT_TRUE(exchange.failure);
  EXPECT_EQ(exchange.failure->kind, FailureKind::other);
  EXPECT_EQ(exchange.failure->text, "failed to set up the request");
  // The request failed before anything was sent, so the StandIn recorded nothing.
  EXPECT_TRUE(standin.requests().empty());
}

TEST_F(HttpClientTest, ConnectionCutMidBodyIsAFailureAfterTheAnswer) {
  // About 100 KB of body gives the StandIn room to cut the connection after the status line has
  // arrived.
  Reply reply = json_reply(std::string(100000, ' ') + "{}");
  reply.behaviour = Reply::Behaviour::cut_mid_body;
  standin.answer_notes(reply);
  Exchange exchange = get(*client, notes_url());
  ASSERT_TRUE(exchange.failure);
  EXPECT_EQ(exchange.failure->kind, FailureKind::other);
  // The status and headers arrived before the cut, so answered is true and the status is kept
  // alongside the failure.
  EXPECT_TRUE(exchange.answered);
  EXPECT_EQ(exchange.status, 200);
}

TEST(HttpClientTimeout, CoversConnectingWaitingAndTheBody) {
  // One 300 ms timeout must bound each phase below: the handshake, the wait for an answer and the
  // body transfer.
  auto client = client_with_timeout(std::chrono::milliseconds(300));
  SilentListener silent;  // the TLS handshake never completes
  Exchange handshake = get(*client, silent.origin() + "/api/client/notes?pairing_code=X");
  ASSERT_TRUE(handshake.failure);
  EXPECT_EQ(handshake.failure->kind, FailureKind::timeout);

  StandIn standin;
  Reply reply = json_reply("{}");
  reply.behaviour = Reply::Behaviour::never_answer;
  standin.answer_notes(reply);
  Exchange waiting = get(*client, standin.origin() + "/api/client/notes");
  ASSERT_TRUE(waiting.failure);
  EXPECT_EQ(waiting.failure->kind, FailureKind::timeout);
  // No status line ever came, so the timeout leaves answered false.
  EXPECT_FALSE(waiting.answered);

  reply = json_reply(std::string(100000, ' ') + "{}");
  reply.behaviour = Reply::Behaviour::stall_mid_body;
  standin.answer_notes(reply);
  Exchange body = get(*client, standin.origin() + "/api/client/notes");
  ASSERT_TRUE(body.failure);
  EXPECT_EQ(body.failure->kind, FailureKind::timeout);
  // Here the headers had arrived before the stall, so the timeout comes with answered true.
  EXPECT_TRUE(body.answered);
}

TEST(HttpClientConnect, RefusedAndUntrustedConnectionsFailToConnect) {
  auto client = client_with_timeout(std::chrono::seconds(30));
  // closed_port() gives a port with nothing listening, so the connection is refused. The failure
  // text must still say something.
  Exchange refused = get(*client, "https://127.0.0.1:" + std::to_string(closed_port()) + "/api/client/notes");
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->kind, FailureKind::connect);
  EXPECT_FALSE(refused.failure->text.empty());

  // Both a certificate the client does not trust and one for another host count as connect
  // failures, and neither lets a request through.
  for (auto certificate : {StandIn::Certificate::untrusted, StandIn::Certificate::wrong_host}) {
    StandIn standin(0, certificate);
    Exchange exchange = get(*client, standin.origin() + "/api/client/notes");
    ASSERT_TRUE(exchange.failure);
    EXPECT_EQ(exchange.failure->kind, FailureKind::connect) << exchange.failure->text;
    EXPECT_TRUE(standin.requests().empty());
  }
}

TEST(HttpClientBuild, FailsOnAMissingCaFile) {
  ClientSettings settings = default_client_settings();
  settings.extra_ca_file = "/nonexistent/ca.pem";
  auto built = build_http_client(settings);
  ASSERT_FALSE(built);
  // The error must name the missing file's path.
  EXPECT_NE(built.error().find("/nonexistent/ca.pem"), std::string::npos);
}

TEST(HttpClientBuild, WithoutTheTestCaTheStandInIsUntrusted) {
  ClientSettings settings = default_client_settings();
  // With the extra CA file cleared, the StandIn's certificate is no longer trusted, which shows
  // the default settings rely on that file to reach it.
  settings.extra_ca_file.clear();
  auto client = build_http_client(settings);
  ASSERT_TRUE(client);
  StandIn standin;
  Exchange exchange = get(**client, standin.origin() + "/api/client/notes");
  ASSERT_TRUE(exchange.failure);
  EXPECT_EQ(exchange.failure->kind, FailureKind::connect);
}

}  // namespace
}  // namespace memoquill::http
