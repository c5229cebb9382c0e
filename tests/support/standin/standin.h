#pragma once
// A stand-in for the notes service: a real HTTPS server on 127.0.0.1 (cpp-httplib, OpenSSL) with
// a certificate of the build's test CA, serving the two paths of the service with scripted answers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace memoquill::test_support {

// One scripted answer.
struct Reply {
  enum class Behaviour {
    answer,          // status, headers, body
    never_answer,    // reads the request and then stays silent until the stand-in stops
    cut_mid_body,    // sends the headers and half the body, then closes the connection
    stall_mid_body,  // sends the headers and half the body, then stays silent
  };

  int status = 200;
  std::string content_type = "application/json";  // empty: no Content-Type header
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // sent beside the others
  Behaviour behaviour = Behaviour::answer;
  int redirect_hops = 0;               // answered after this many "302 Found" redirects through /hop/...
  std::chrono::milliseconds delay{0};  // waited before answering
};

Reply json_reply(std::string body, int status = 200);

struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string remote;                               // address:port of the connection that carried it
};

// The build's test CA folder: ca.pem and the stand-in's certificates (see make_test_ca.sh).
std::filesystem::path test_ca_dir();

class StandIn {
 public:
  enum class Certificate {
    trusted,     // 127.0.0.1 and localhost, signed by the test CA
    wrong_host,  // signed by the test CA for another host name
    untrusted,   // signed by a CA that nobody trusts
  };

  using Handler = std::function<std::shared_ptr<const Reply>(const ReceivedRequest&)>;

  // Port 0 picks a free port. Answers {"code":1,"message":"no scripted answer"} until told otherwise.
  // An idle connection is closed after `keep_alive`; stopping waits for idle connections to end, so
  // tests keep it short.
  explicit StandIn(std::uint16_t port = 0, Certificate certificate = Certificate::trusted,
                   std::chrono::seconds keep_alive = std::chrono::seconds(2));
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  std::uint16_t port() const { return port_; }
  std::string origin() const;  // https://127.0.0.1:port

  // Every later request of the path gets this answer.
  void answer_notes(Reply reply);
  void answer_bind(Reply reply);
  // Or a handler decides per request (it runs on one of the server's threads).
  void handle_notes(Handler handler);
  void handle_bind(Handler handler);
  // Any other path (for example control endpoints of the standalone stand-in); 404 when unset.
  void handle_other(Handler handler);

  std::vector<ReceivedRequest> requests() const;
  // The TLS connections that carried at least one request.
  std::size_t connections() const;
  // Waits until `count` requests have arrived; false after `timeout`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint16_t port_ = 0;
};

// Listens on a free port of 127.0.0.1 and never accepts: a TLS handshake there never completes.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string origin() const;

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

// A port of 127.0.0.1 on which nothing listens (bound once, then closed).
std::uint16_t closed_port();

}  // namespace memoquill::test_support
