/*
 * Unit tests for small HTTP helpers: status-line text, how curl codes map to failure kinds, and
 * the network-thread check that ends the process. Also covered are the retry-until-success libcurl
 * setup, turning GLib proxy answers into curl proxy URLs, and RetryingOnce, which builds a value
 * once and retries only after failures. Each test drives its helper directly with fixed inputs.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "http/failure.h"
#include "http/libcurl_setup.h"
#include "http/network_thread.h"
#include "http/retrying_once.h"
#include "http/status_line.h"
#include "http/system_proxy.h"

#include <thread>
#include <vector>

namespace memoquill::http {
namespace {

// A known code gets its reason phrase. A code with no phrase, such as 299 or 599, gets "<unknown
// status code>" after the number.
TEST(StatusLine, NumberAndReasonPhrase) {
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(226), "226 IM Used");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

TEST(FailureKind, ComesFromTheCurlCode) {
  EXPECT_EQ(classify_curl_code(CURLE_OPERATION_TIMEDOUT), FailureKind::timeout);
  for (CURLcode code : {CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_CONNECT,
                        CURLE_SSL_CONNECT_ERROR, CURLE_PEER_FAILED_VERIFICATION, CURLE_PROXY})
    EXPECT_EQ(classify_curl_code(code), FailureKind::connect) << code;
  for (CURLcode code : {CURLE_UNSUPPORTED_PROTOCOL, CURLE_URL_MALFORMAT, CURLE_TOO_MANY_REDIRECTS,
                        CURLE_RECV_ERROR, CURLE_PARTIAL_FILE, CURLE_GOT_NOTHING, CURLE_WRITE_ERROR})
    EXPECT_EQ(classify_curl_code(code), FailureKind::other) << code;
}

TEST(FailureKind, ATunnelThatTheProxyRefusedOrDroppedIsAFailureToConnect) {
  // A receive error while the third argument is false and the status is 403, 407 or 0 counts as
  // connect: the proxy refused or dropped the tunnel. With true, the same error stays "other".
  EXPECT_EQ(classify_failure(CURLE_RECV_ERROR, 403, false), FailureKind::connect);
  EXPECT_EQ(classify_failure(CURLE_RECV_ERROR, 407, false), FailureKind::connect);
  EXPECT_EQ(classify_failure(CURLE_RECV_ERROR, 0, false), FailureKind::connect);  // dropped
  EXPECT_EQ(classify_failure(CURLE_RECV_ERROR, 0, true), FailureKind::other);
  // Once the tunnel stands, the service's own failures keep their kinds.
  EXPECT_EQ(classify_failure(CURLE_OPERATION_TIMEDOUT, 200, false), FailureKind::timeout);
  EXPECT_EQ(classify_failure(CURLE_PEER_FAILED_VERIFICATION, 200, false), FailureKind::connect);
  EXPECT_EQ(classify_failure(CURLE_RECV_ERROR, 200, true), FailureKind::other);
  EXPECT_EQ(classify_failure(CURLE_TOO_MANY_REDIRECTS, 0, true), FailureKind::other);
}

// On in every build, the dev build's NDEBUG included.
TEST(NetworkThreadDeathTest, ACheckOffTheNetworkThreadEndsTheProcess) {
  // The "threadsafe" style re-runs the test binary for the death check, so the threads this test
  // starts cannot disturb the forked child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(check_network_thread(), "ran off the HTTP client's network thread");
  // A thread that has called become_network_thread passes the check without dying.
  std::thread([] {
    become_network_thread();
    check_network_thread();
  }).join();
}

// Counts calls across the test. The first call returns CURLE_FAILED_INIT and later ones return
// CURLE_OK. The flags check confirms LibcurlSetup passes CURL_GLOBAL_DEFAULT.
int init_calls = 0;
CURLcode fails_once(long flags) {
  EXPECT_EQ(flags, CURL_GLOBAL_DEFAULT);
  return ++init_calls == 1 ? CURLE_FAILED_INIT : CURLE_OK;
}

TEST(LibcurlSetup, AFailureIsTriedAgainAndASuccessIsKept) {
  LibcurlSetup setup(&fails_once);
  Result<void> first = setup.ensure();
  ASSERT_FALSE(first);
  // The error text is "curl_global_init: " followed by curl's own message for the code.
  EXPECT_EQ(first.error(), std::string("curl_global_init: ") + curl_easy_strerror(CURLE_FAILED_INIT));
  EXPECT_TRUE(setup.ensure());
  EXPECT_TRUE(setup.ensure());
  // Three ensure() calls make only two init calls: the failure is retried, and the success is
  // kept, so the third call never reaches fails_once.
  EXPECT_EQ(init_calls, 2);
}

TEST(SystemProxy, GlibAnswersBecomeCurlProxies) {
  EXPECT_EQ(curl_proxy_from_glib("direct://"), std::nullopt);
  EXPECT_EQ(curl_proxy_from_glib("http://proxy.lan:3128"), "http://proxy.lan:3128");
  EXPECT_EQ(curl_proxy_from_glib("socks://proxy.lan:1080"), "socks5h://proxy.lan:1080");
  EXPECT_EQ(curl_proxy_from_glib("socks4a://proxy.lan:1080"), "socks4a://proxy.lan:1080");
  EXPECT_EQ(curl_proxy_from_glib("ftp://proxy.lan"), std::nullopt);
  EXPECT_EQ(curl_proxy_from_glib("garbage"), std::nullopt);
}

TEST(RetryingOnce, BuildsAgainAfterAFailureAndThenKeepsTheValue) {
  RetryingOnce<int> once;
  int builds = 0;
  auto failing = [&]() -> Result<std::unique_ptr<int>> {
    ++builds;
    return fail("no network stack");
  };
  auto working = [&]() -> Result<std::unique_ptr<int>> {
    ++builds;
    return std::make_unique<int>(7);
  };
  Result<int*> first = once.get(failing);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "no network stack");
  Result<int*> second = once.get(working);
  ASSERT_TRUE(second);
  EXPECT_EQ(**second, 7);
  // After a success, get returns the stored pointer, even when handed the failing builder, which
  // never runs.
  EXPECT_EQ(*once.get(failing), *second);  // built once: later builders never run
  EXPECT_EQ(builds, 2);
}

TEST(RetryingOnce, OneBuildWhileOthersWait) {
  RetryingOnce<int> once;
  std::atomic<int> builds = 0;
  std::vector<std::thread> threads;
  std::vector<int*> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      seen[i] = *once.get([&]() -> Result<std::unique_ptr<int>> {
        ++builds;
        // The 20 ms sleep keeps the build in progress while the other seven threads call get, so
        // they must wait rather than build too.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::make_unique<int>(1);
      });
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(builds, 1);
  // All eight threads receive the same pointer, which is the one built value.
  for (int* value : seen) EXPECT_EQ(value, seen[0]);
}

}  // namespace
}  // namespace memoquill::http
