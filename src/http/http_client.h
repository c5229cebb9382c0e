#pragma once
// The HTTP client of the process. One network thread runs a libcurl multi handle that owns every
// transfer and the pool of connections (libcurl shares connections reliably only within one
// thread). Callers hand their requests over and get each answer back through a callback, so a
// task that waits for the network holds no thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "http/failure.h"

namespace memoquill::http {

struct Request {
  enum class Method { get, post };
  Method method = Method::get;
  std::string url;
  std::string content_type;  // of the body of a POST
  std::string body;
};

// Spare bytes kept after every answer body, so a JSON parser that reads in blocks needs no copy.
inline constexpr size_t kBodyPadding = 64;

// Hands a body that the caller is done with back for the next answer of about its size: a poll
// that receives a large answer every few seconds then reuses memory that is already mapped.
void recycle_body(std::string&& body);

// An empty text for a body of `capacity` bytes: the one handed back last when it is of about that
// size, else a new one. Every answer body is received into one.
std::string body_buffer(size_t capacity);

// How a request ended. With `failure` set, `answered` tells whether the final answer's status line
// and headers had arrived before it (a failure while reading the body) or not.
struct Exchange {
  std::optional<Failure> failure;
  bool answered = false;
  long status = 0;
  std::optional<std::string> content_type;  // the final answer's first Content-Type, as sent
  std::string body;                         // of the final answer; capacity >= size + kBodyPadding
};

// Called once per request, on the network thread: hand any real work to another thread.
using ExchangeDone = std::function<void(Exchange)>;

// The limit of one request of the program; the error text of a time-out names it.
inline constexpr std::chrono::seconds kRequestTimeout{30};

struct ClientSettings {
  std::chrono::milliseconds timeout{kRequestTimeout};  // the whole request, connecting and body included
  std::chrono::seconds max_idle{60};                   // a pooled connection idle longer is not reused
  long max_idle_connections = 2;
  std::string extra_ca_file;  // PEM certificates trusted beside the system's; empty: none
};

// The program's settings: the values above and the CA file of a test build (none in a real one).
ClientSettings default_client_settings();

class HttpClient {
 public:
  class Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  // Ends the transfers still under way with a failure, then stops the network thread.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends "Accept: */*" and nothing else of its own (no User-Agent, no Accept-Encoding); follows
  // up to 10 redirects, https only; checks the certificate and the host name.
  void send(Request request, ExchangeDone done);

 private:
  std::unique_ptr<Impl> impl_;
};

Result<std::unique_ptr<HttpClient>> build_http_client(
    const ClientSettings& settings = default_client_settings());

// The one client of the process, built on first use and then kept until the process ends. Only one
// build runs at a time; a failed build leaves no client, so the next call builds again.
Result<HttpClient*> shared_http_client();

// `text` as a URL query value: every byte but ASCII letters, digits and - . _ ~ as %XX (libcurl's
// escaping).
std::string percent_encoded(std::string_view text);

}  // namespace memoquill::http
