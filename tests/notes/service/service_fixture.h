#pragma once
// A stand-in notes service with a client of the test's own, and blocking forms of the requests.

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http/http_client.h"
#include "notes/service/service_requests.h"
#include "support/service_calls.h"
#include "support/standin/standin.h"

namespace memoquill::test_support {

// A failed build throws with the build's error text, so a caller gets a working client or an
// exception, never an empty pointer; the built client is moved into a shared_ptr that endpoints
// can share.
inline std::shared_ptr<http::HttpClient> make_client(
    std::chrono::milliseconds timeout = http::kRequestTimeout) {
  http::ClientSettings settings = http::default_client_settings();
  settings.timeout = timeout;
  auto built = http::build_http_client(settings);
  if (!built) throw std::runtime_error(built.error());
  return std::shared_ptr<http::HttpClient>(std::move(built.value()));
}

inline service::Endpoint endpoint_at(std::string origin, std::shared_ptr<http::HttpClient> client) {
  // The lambda captures the shared_ptr by value, so the client lives as long as any copy of the
  // endpoint; the getter hands out the raw pointer and never fails.
  return service::Endpoint{std::move(origin), [client] { return Result<http::HttpClient*>(client.get()); }};
}

// Runs the rest of a request on a thread of its own, like a task of the runtime.
inline void resume_on_new_thread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

inline Result<std::vector<Note>> fetch_notes(const service::Endpoint& endpoint, const std::string& code) {
  // The promise is held by a shared_ptr so the callback's own copy keeps it alive on whichever
  // thread the callback runs.
  auto answer = std::make_shared<std::promise<Result<std::vector<Note>>>>();
  auto future = answer->get_future();
  service::fetch_notes_impl(endpoint, code, resume_on_new_thread, [answer](Result<std::vector<Note>> notes) {
    answer->set_value(std::move(notes));
  });
  return wait_for(std::move(future));
}

inline Result<nlohmann::json> post_bind(const service::Endpoint& endpoint, const std::string& code) {
  auto answer = std::make_shared<std::promise<Result<nlohmann::json>>>();
  auto future = answer->get_future();
  service::post_bind_request(endpoint, code, resume_on_new_thread,
                             [answer](Result<nlohmann::json> value) { answer->set_value(std::move(value)); });
  return wait_for(std::move(future));
}

// The lines of a capture of standard error.
inline std::vector<std::string> lines_of(const std::string& text) {
  // Splits on '\n' only, so a '\r' stays in its line; empty text gives no lines, a trailing
  // newline adds no empty last line, and an empty line in the middle is kept, e.g. "a\n\nb\n"
  // gives {"a", "", "b"}.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Gives an empty string for a success, so one EXPECT_EQ can check that a result succeeded or
// failed with a given text.
inline std::string error_or_empty(const auto& result) { return result ? std::string() : result.error(); }

class ServiceTest : public ::testing::Test {
 protected:
  StandIn standin;
  std::shared_ptr<http::HttpClient> client = make_client();
  service::Endpoint endpoint() const { return endpoint_at(standin.origin(), client); }
};

}  // namespace memoquill::test_support
