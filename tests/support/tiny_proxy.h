#pragma once
// A real HTTP proxy for tests: Debian's tinyproxy on a free port of 127.0.0.1, with a
// configuration and a log of its own, running for as long as the object lives.

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace memoquill::test_support {

class TinyProxy {
 public:
  struct Options {
    // CONNECT is allowed only to these ports (403 to any other); empty: to every port.
    std::vector<std::uint16_t> connect_ports;
    // Every request is refused with 407 until it carries these Basic credentials.
    bool requires_credentials = false;
  };

  TinyProxy() : TinyProxy(Options{}) {}
  explicit TinyProxy(Options options);
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  std::string url() const;  // http://127.0.0.1:port
  // The request lines the proxy received, as its log names them ("CONNECT 127.0.0.1:443 HTTP/1.1").
  std::vector<std::string> requests() const;

 private:
  bool start(std::uint16_t port);

  TempDir dir_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// A proxy that accepts every connection, reads the request and never answers: what a host behind
// a firewall that drops its traffic looks like to a client. Or it hangs up at once instead.
class SilentProxy {
 public:
  enum class AfterTheRequest { stays_silent, hangs_up };
  explicit SilentProxy(AfterTheRequest after = AfterTheRequest::stays_silent);
  ~SilentProxy();
  SilentProxy(const SilentProxy&) = delete;
  SilentProxy& operator=(const SilentProxy&) = delete;

  std::string url() const;  // http://127.0.0.1:port
  // The first line of each request received so far ("CONNECT host:443 HTTP/1.1").
  std::vector<std::string> requests() const;

 private:
  void serve();

  const AfterTheRequest after_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Points libcurl's proxy variables at `proxy_url` (https_proxy; the others cleared, no_proxy
// included, so that loopback goes through it too) and restores them all at the end.
class ProxyVariables {
 public:
  explicit ProxyVariables(const std::string& proxy_url);
  ~ProxyVariables();
  ProxyVariables(const ProxyVariables&) = delete;
  ProxyVariables& operator=(const ProxyVariables&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace memoquill::test_support
