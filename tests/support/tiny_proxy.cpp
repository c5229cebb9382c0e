#include "support/tiny_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace memoquill::test_support {

namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port that was free a moment ago (tinyproxy takes only a fixed port).
std::uint16_t free_port() {
  // Binding port 0 lets the kernel choose a port, getsockname reads the choice back, and closing
  // the socket frees it for tinyproxy.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port on 127.0.0.1");
  close(fd);
  return ntohs(address.sin_port);
}

bool accepts_connections(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(port);
  // A successful connect means something is listening; the connection is dropped at once.
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

TinyProxy::TinyProxy(Options options) {
  // The base file has no Port line; start() appends one per attempt into port.conf, so each retry
  // starts from the same base.
  std::ofstream config(dir_.path() / "tinyproxy.conf");
  config << "Listen 127.0.0.1\n"
         << "Timeout 60\n"
         << "MaxClients 50\n"
         << "LogLevel Info\n"
         << "LogFile \"" << (dir_.path() / "tinyproxy.log").string() << "\"\n";
  // Each listed port becomes a ConnectPort line limiting the ports CONNECT may reach; with
  // credentials required, clients must send the BasicAuth name and password.
  for (std::uint16_t port : options.connect_ports) config << "ConnectPort " << port << "\n";
  if (options.requires_credentials) config << "BasicAuth memoquill secret\n";
  config.close();
  // Another process may take the port between the probe and tinyproxy's bind: try a few.
  for (int attempt = 0; attempt < 5; ++attempt)
    if (start(free_port())) return;
  // After five failed attempts the exception carries tinyproxy's log for diagnosis.
  throw std::runtime_error("tinyproxy did not start; its log: " + read_file(dir_.path() / "tinyproxy.log"));
}

bool TinyProxy::start(std::uint16_t port) {
  std::string config = (dir_.path() / "tinyproxy.conf").string();
  std::string port_config = (dir_.path() / "port.conf").string();
  write_file(port_config, read_file(config) + "Port " + std::to_string(port) + "\n");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // tinyproxy's console output is discarded; its log file is where requests are read from.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // -d: stays in the foreground, so that it is our child and stops with us.
  const char* argv[] = {MEMOQUILL_TINYPROXY, "-d", "-c", port_config.c_str(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, MEMOQUILL_TINYPROXY, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn throws at once rather than trying another port, since no port would help.
  if (spawned != 0) throw std::runtime_error("cannot run " MEMOQUILL_TINYPROXY);
  // Polls every 20 ms for up to 10 s: a child that has exited could not bind, and a port that
  // accepts connections means success.
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;  // it could not listen there
    if (accepts_connections(port)) {
      pid_ = pid;
      port_ = port;
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  // A child that neither listens nor exits in time is killed and reaped, so no zombie remains.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

TinyProxy::~TinyProxy() {
  kill(pid_, SIGTERM);
  // Gives tinyproxy up to 100 × 20 ms = 2 s to exit after SIGTERM.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid_, SIGKILL);  // still waiting for a connection that never ends
  waitpid(pid_, nullptr, 0);
}

std::string TinyProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TinyProxy::requests() const {
  // "CONNECT   Dec 16 11:11:06.589 [19790]: Request (file descriptor 5): CONNECT 127.0.0.1:9 HTTP/1.1"
  std::vector<std::string> lines;
  std::ifstream log(dir_.path() / "tinyproxy.log");
  for (std::string line; std::getline(log, line);) {
    size_t at = line.find("]: Request (file descriptor ");
    if (at == std::string::npos) continue;
    size_t start = line.find("): ", at);
    if (start != std::string::npos) lines.push_back(line.substr(start + 3));
  }
  return lines;
}

SilentProxy::SilentProxy(AfterTheRequest after) : after_(after) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set.
  thread_ = std::thread([this] { serve(); });
}

SilentProxy::~SilentProxy() {
  shutdown(listener_, SHUT_RDWR);  // wakes the poll below
  thread_.join();
  // The listener is closed only after the join, so serve() never polls a descriptor number that
  // could be reused.
  close(listener_);
}

void SilentProxy::serve() {
  // Index 0 is the listener. watched and received grow in step, so a connection's buffer shares
  // its index. Entries are never removed, only marked -1, which poll skips.
  std::vector<pollfd> watched{{listener_, POLLIN, 0}};
  std::vector<std::string> received{std::string()};  // per watched socket, up to its first line
  // Waits with no timeout; a poll error or a hangup on the listener ends the loop.
  while (poll(watched.data(), watched.size(), -1) >= 0) {
    if (watched[0].revents & (POLLERR | POLLHUP)) break;
    if (watched[0].revents & POLLIN) {
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) break;
      watched.push_back({connection, POLLIN, 0});
      received.emplace_back();
    }
    for (size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || !watched[i].revents) continue;
      char buffer[1024];
      // A quiet connection asks for no events, yet poll still reports its hangup; without POLLIN n
      // is 0 and the socket is closed.
      ssize_t n = (watched[i].revents & POLLIN) ? read(watched[i].fd, buffer, sizeof buffer) : 0;
      if (n <= 0) {  // the client gave up
        close(watched[i].fd);
        watched[i].fd = -1;
        continue;
      }
      received[i].append(buffer, static_cast<size_t>(n));
      if (size_t end = received[i].find("\r\n"); end != std::string::npos) {
        std::lock_guard lock(mutex_);
        requests_.push_back(received[i].substr(0, end));
        if (after_ == AfterTheRequest::hangs_up) {
          close(watched[i].fd);
          watched[i].fd = -1;
        } else {
          watched[i].events = 0;  // kept open and silent until the client gives up
        }
      }
    }
  }
  for (size_t i = 1; i < watched.size(); ++i)
    if (watched[i].fd >= 0) close(watched[i].fd);
}

std::string SilentProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> SilentProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

ProxyVariables::ProxyVariables(const std::string& proxy_url) {
  // All six are saved and cleared, so no inherited all_proxy or no_proxy can route the client
  // elsewhere; only the lower-case https_proxy is set.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  setenv("https_proxy", proxy_url.c_str(), 1);
}

ProxyVariables::~ProxyVariables() {
  // Each variable returns to its saved value, or is unset if it had none.
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

}  // namespace memoquill::test_support
