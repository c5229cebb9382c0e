// memoquill-standin: the stand-in notes service as a program, for trying the client by hand and
// for end-to-end tests. See README.md beside this file.

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/standin/sample_notes.h"
#include "support/standin/standin.h"

namespace {

using memoquill::test_support::json_reply;
using memoquill::test_support::ReceivedRequest;
using memoquill::test_support::Reply;

// What the service knows: the one pairing code it accepts, the account's notes and how it answers.
class SampleService {
 public:
  // The pairing code and seed are fixed for the object's life; reset() fills the notes from the
  // seed and also serves /control/reset, so start-up and a reset give the same state.
  SampleService(std::string pairing_code, std::string seed)
      : pairing_code_(std::move(pairing_code)), seed_(std::move(seed)) {
    reset();
  }

  // The order decides which answer wins: hang, then a forced status, then a forced message, and
  // only then the pairing-code check, so failure modes apply whatever code is sent. Every call is
  // counted, hung ones included.
  std::shared_ptr<const Reply> notes(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    ++notes_requests_;
    if (hang_) {
      Reply reply;
      reply.behaviour = Reply::Behaviour::never_answer;
      return std::make_shared<Reply>(reply);
    }
    // A forced status is both the HTTP status and the "code" field of the error body, e.g.
    // /control/fail?status=503 gives HTTP 503 with {"code":503,...}.
    if (fail_status_) return answer(error_answer(*fail_status_, "服务暂不可用"), *fail_status_);
    if (fail_message_) return answer(error_answer(1, *fail_message_));
    // The code is the percent-decoded pairing_code query parameter, and a request without that
    // parameter compares an empty string.
    if (code_of(request.target) != pairing_code_) return answer(error_answer(1, "设备未绑定"));
    return answer(memoquill::test_support::notes_answer(notes_));
  }

  std::shared_ptr<const Reply> bind(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    ++bind_requests_;
    // Parsing without exceptions turns malformed JSON into a discarded value, which is not an
    // object and so falls through to the error answer.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_object() && body.value("pairing_code", "") == pairing_code_)
      return answer(R"({"code":0,"message":"绑定成功"})");
    return answer(error_answer(1, "配对码无效或已过期"));
  }

  // Paths are matched without the query; only /control/notes checks the method, and the other
  // control paths act on any method.
  std::shared_ptr<const Reply> control(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/control/notes" && request.method == "POST") {
      nlohmann::json added = nlohmann::json::parse(request.body, nullptr, false);
      // A single note object is wrapped into a one-element array, so one object and an array of
      // one add the same; the answer gives the count added and the new total.
      if (added.is_object()) added = nlohmann::json::array({added});
      if (!added.is_array()) return answer(R"({"error":"a note object or an array of notes"})", 400);
      for (auto& note : added) notes_.push_back(note);
      return answer(nlohmann::json{{"added", added.size()}, {"notes", notes_.size()}}.dump());
    }
    if (path == "/control/fail") {
      std::string status = query_value(request.target, "status");
      std::string message = query_value(request.target, "message");
      // Only parameters that are present and non-empty change the state, so one call can set the
      // status, the message or both; notes() lets the status take precedence.
      if (!status.empty()) fail_status_ = std::stoi(status);
      if (!message.empty()) fail_message_ = message;
      return state();
    }
    if (path == "/control/hang") {
      hang_ = true;
      return state();
    }
    // Keeps the notes and both counters, unlike /control/reset.
    if (path == "/control/normal") {
      hang_ = false;
      fail_status_.reset();
      fail_message_.reset();
      return state();
    }
    if (path == "/control/reset") {
      reset();
      return state();
    }
    if (path == "/control/state") return state();
    return answer(R"({"error":"unknown control path"})", 404);
  }

 private:
  // Clears every failure mode and both counters and reseeds the notes; any seed other than books
  // or generated:N gives an empty array.
  void reset() {
    hang_ = false;
    fail_status_.reset();
    fail_message_.reset();
    notes_requests_ = bind_requests_ = 0;
    if (seed_ == "books") {
      notes_ = memoquill::test_support::sample_notes();
    } else if (seed_.starts_with("generated:")) {
      // The number follows the 10-character prefix "generated:", so "generated:7" passes 7.
      notes_ = memoquill::test_support::generated_notes(std::stoul(seed_.substr(10)), 50);
    } else {
      notes_ = nlohmann::json::array();
    }
  }

  // Failure settings that are not set appear as JSON null rather than being left out.
  std::shared_ptr<const Reply> state() const {
    return answer(nlohmann::json{{"pairing_code", pairing_code_},
                                 {"notes", notes_.size()},
                                 {"notes_requests", notes_requests_},
                                 {"bind_requests", bind_requests_},
                                 {"hang", hang_},
                                 {"fail_status", fail_status_ ? nlohmann::json(*fail_status_) : nullptr},
                                 {"fail_message", fail_message_ ? nlohmann::json(*fail_message_) : nullptr}}
                      .dump());
  }

  static std::string error_answer(int code, const std::string& message) {
    return nlohmann::json{{"code", code}, {"message", message}}.dump();
  }

  static std::shared_ptr<const Reply> answer(std::string body, int status = 200) {
    return std::make_shared<Reply>(json_reply(std::move(body), status));
  }

  // The raw value of `key` in the query of `target`, percent-decoded.
  static std::string query_value(const std::string& target, const std::string& key) {
    // Walks from '?' through each '&'-separated pair: for "/n?a=1&pairing_code=X%2Fy" and key
    // pairing_code the second pair matches and "X/y" is returned. A key matches only at the start
    // of a pair, and a missing key gives an empty string.
    size_t start = target.find('?');
    while (start != std::string::npos) {
      size_t end = target.find('&', start + 1);
      std::string pair =
          target.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
      if (pair.starts_with(key + "=")) return percent_decode(pair.substr(key.size() + 1));
      // When no further '&' exists, end is npos and the loop stops after this last pair.
      start = end;
    }
    return "";
  }

  static std::string code_of(const std::string& target) { return query_value(target, "pairing_code"); }

  static std::string percent_decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      // A '%' is decoded only when two hex digits follow it and is otherwise kept as text; '+'
      // becomes a space, so "a%20b+c" becomes "a b c".
      if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i] == '+' ? ' ' : text[i];
      }
    }
    return out;
  }

  // Guards every field below, because the handlers run on the server's threads.
  std::mutex mutex_;
  const std::string pairing_code_;
  const std::string seed_;
  nlohmann::json notes_;
  bool hang_ = false;
  std::optional<int> fail_status_;
  std::optional<std::string> fail_message_;
  int notes_requests_ = 0;
  int bind_requests_ = 0;
};

// Written only by the signal handlers and polled by main; sig_atomic_t keeps that access valid
// inside a handler.
volatile std::sig_atomic_t stop_requested = 0;

int usage() {
  std::cerr
      << "usage: memoquill-standin [--port PORT] [--seed books|empty|generated:N] [--pairing-code CODE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = MEMOQUILL_STANDIN_DEFAULT_PORT;
  std::string seed = "books";
  std::string pairing_code = "DEMO42";
  // Every option takes a value, so a lone last argument is a usage error before it is even
  // recognised.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--port") {
      port = std::atoi(argv[++i]);
    } else if (arg == "--seed") {
      seed = argv[++i];
    } else if (arg == "--pairing-code") {
      pairing_code = argv[++i];
    } else {
      return usage();
    }
  }
  if (seed != "books" && seed != "empty" && !seed.starts_with("generated:")) return usage();

  SampleService service(pairing_code, seed);
  // Held in an optional so that a failure to start, such as a port already taken, ends with status
  // 1 and a message instead of an uncaught exception.
  std::optional<memoquill::test_support::StandIn> standin;
  try {
    // Longer than the client's 2-second poll, so that one connection carries every poll.
    standin.emplace(static_cast<std::uint16_t>(port), memoquill::test_support::StandIn::Certificate::trusted,
                    std::chrono::seconds(65));
  } catch (const std::exception& error) {
    std::cerr << "memoquill-standin: " << error.what() << "\n";
    return 1;
  }
  // The handlers capture service by reference, which stays valid because main never returns
  // normally.
  standin->handle_notes([&](const ReceivedRequest& request) { return service.notes(request); });
  standin->handle_bind([&](const ReceivedRequest& request) { return service.bind(request); });
  standin->handle_other([&](const ReceivedRequest& request) { return service.control(request); });

  std::signal(SIGINT, [](int) { stop_requested = 1; });
  std::signal(SIGTERM, [](int) { stop_requested = 1; });
  std::cout << "memoquill-standin: listening on " << standin->origin() << " (pairing code " << pairing_code
            << ", seed " << seed << ")" << std::endl;
  while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Without waiting for the clients' idle connections to end: the system closes them.
  std::fflush(stdout);
  // _Exit runs no destructors and flushes no stdio buffers, which is why stdout is flushed just
  // before it.
  std::_Exit(0);
}
