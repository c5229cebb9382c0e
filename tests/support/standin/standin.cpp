#include "support/standin/standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace memoquill::test_support {

namespace {

constexpr size_t kChunk = 256 * 1024;

std::string lower(std::string text) {
  // Each char goes through unsigned char first, as std::tolower takes only values an unsigned char
  // can hold, or EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // Reads back the port the kernel picked for a socket bound to port 0.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

int loopback_socket() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialised, so the port is 0 and bind lets the kernel choose a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind a loopback socket");
  return fd;
}

std::string origin_of(std::uint16_t port) { return "https://127.0.0.1:" + std::to_string(port); }

}  // namespace

Reply json_reply(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

std::filesystem::path test_ca_dir() { return MEMOQUILL_TEST_CA_DIR; }

struct StandIn::State {
  State(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {}

  httplib::SSLServer server;
  std::thread thread;
  std::atomic<bool> listen_ended{false};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  Handler notes, bind, other;
  std::vector<ReceivedRequest> requests;
  // Distinct remote address:port pairs seen, so its size counts client connections rather than
  // requests.
  std::set<std::string> connections;

  // Waits for `duration` or until the stand-in stops; true when it stops.
  bool pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, duration, [&] { return stopping; });
  }
  void wait_for_stop() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping; });
  }

  ReceivedRequest record(const httplib::Request& request) {
    ReceivedRequest received{request.method,
                             request.target,
                             request.body,
                             {},
                             request.remote_addr + ":" + std::to_string(request.remote_port)};
    // Header names are lowercased so tests can look them up without caring about case.
    for (const auto& [name, value] : request.headers) received.headers.emplace(lower(name), value);
    std::lock_guard lock(mutex);
    requests.push_back(received);
    connections.insert(received.remote);
    changed.notify_all();
    return received;
  }

  Handler handler_for(std::string_view name) {
    std::lock_guard lock(mutex);
    if (name == "notes") return notes;
    if (name == "bind") return bind;
    return nullptr;
  }

  void route(const httplib::Request& request, httplib::Response& response) {
    ReceivedRequest received = record(request);
    const std::string& path = request.path;
    if (path.starts_with("/hop/")) {
      // /hop/<remaining>/<notes|bind>
      size_t slash = path.find('/', 5);
      // For /hop/2/bind: slash is 6, remaining is 2 and name is bind; with no second slash, as in
      // /hop/3, substr takes the rest and the name defaults to notes.
      int remaining = std::stoi(path.substr(5, slash - 5));
      std::string name = slash == std::string::npos ? "notes" : path.substr(slash + 1);
      // Each hop redirects to one fewer; hop 0 is served with after_hops set, so the reply's own
      // redirect_hops is not applied again.
      if (remaining > 0) return redirect(response, remaining - 1, name);
      // The handler's shared_ptr lives only for this call, so serve copies the reply for the body
      // provider, which runs after route returns.
      if (Handler handler = handler_for(name)) return serve(*handler(received), response, name, true);
      response.status = 404;
      return;
    }
    std::string name = path == "/api/client/notes" ? "notes" : path == "/api/client/bind" ? "bind" : "";
    Handler handler = name.empty() ? nullptr : handler_for(name);
    // Paths other than the two API paths go to the other handler, and get a 404 while none is set.
    if (name.empty()) {
      std::lock_guard lock(mutex);
      handler = other;
    }
    if (!handler) {
      response.status = 404;
      return;
    }
    std::shared_ptr<const Reply> reply = handler(received);
    serve(*reply, response, name, false, reply);
  }

  static void redirect(httplib::Response& response, int remaining, const std::string& name) {
    response.status = 302;
    response.set_header("Location", "/hop/" + std::to_string(remaining) + "/" + name);
  }

  void serve(const Reply& reply, httplib::Response& response, const std::string& name, bool after_hops,
             std::shared_ptr<const Reply> keep = nullptr) {
    // With redirect_hops 2 the client is sent to /hop/1/<name>, then /hop/0/<name>, where the
    // reply is served: two redirects in all, each recorded as a request.
    if (!after_hops && reply.redirect_hops > 0) return redirect(response, reply.redirect_hops - 1, name);
    if (reply.delay.count() > 0 && pause(reply.delay)) return;
    if (reply.behaviour == Reply::Behaviour::never_answer) return wait_for_stop();

    response.status = reply.status;
    for (const auto& [header, value] : reply.headers) response.set_header(header.c_str(), value);
    if (reply.body.empty()) {
      response.set_content("", reply.content_type.c_str());
      return;
    }
    // The body provider is called after route returns, so it needs a reply it shares ownership of.
    if (!keep) keep = std::make_shared<Reply>(reply);
    size_t total = keep->body.size();
    // Any behaviour other than answer sends only the first half: a 1,000,000-byte body stops at
    // 500,000.
    size_t stop_at = reply.behaviour == Reply::Behaviour::answer ? total : total / 2;
    Reply::Behaviour behaviour = reply.behaviour;
    response.set_content_provider(
        total, reply.content_type.c_str(),
        [this, keep, stop_at, behaviour](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= stop_at) {
            if (behaviour == Reply::Behaviour::stall_mid_body) wait_for_stop();
            return false;  // closes the connection part-way
          }
          // For stop_at 500,000 the writes are 262,144 bytes, then 237,856, and then offset
          // 500,000 ends the body.
          size_t n = std::min({length, kChunk, stop_at - offset});
          return sink.write(keep->body.data() + offset, n);
        });
  }
};

StandIn::StandIn(std::uint16_t port, Certificate certificate, std::chrono::seconds keep_alive) {
  // The certificate choice picks a key pair from the test CA folder: server, wrong-host or
  // untrusted, each as a .pem with its .key.
  std::string name = certificate == Certificate::trusted      ? "server"
                     : certificate == Certificate::wrong_host ? "wrong-host"
                                                              : "untrusted";
  std::filesystem::path dir = test_ca_dir();
  state_ = std::make_unique<State>((dir / (name + ".pem")).string(), (dir / (name + ".key")).string());
  httplib::SSLServer& server = state_->server;
  if (!server.is_valid())
    throw std::runtime_error("stand-in: cannot load the certificate from " + dir.string());
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000000);
  server.set_keep_alive_timeout(keep_alive.count());
  auto route = [this](const httplib::Request& request, httplib::Response& response) {
    state_->route(request, response);
  };
  server.Get(".*", route);
  server.Post(".*", route);
  if (port == 0) {
    int bound = server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) throw std::runtime_error("stand-in: cannot bind a port");
    port_ = static_cast<std::uint16_t>(bound);
  } else {
    if (!server.bind_to_port("127.0.0.1", port))
      throw std::runtime_error("stand-in: cannot listen on port " + std::to_string(port));
    port_ = port;
  }
  // Until a test scripts them, notes and bind get code 1 answers rather than a 404.
  answer_notes(json_reply(R"({"code":1,"message":"no scripted answer"})"));
  answer_bind(json_reply(R"({"code":1,"message":"no scripted answer"})"));
  // listen_ended is set even when listening fails, so the wait below cannot spin forever.
  state_->thread = std::thread([this, &server] {
    server.listen_after_bind();
    state_->listen_ended = true;
  });
  // stop() only ends a server that is already running: a stand-in destroyed before its thread
  // started listening would otherwise listen forever and its destructor would never return.
  while (!server.is_running() && !state_->listen_ended)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandIn::~StandIn() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->server.stop();
  state_->thread.join();
}

std::string StandIn::origin() const { return origin_of(port_); }

void StandIn::answer_notes(Reply reply) {
  // One shared reply serves every request, and route passes it on as keep, so the body is not
  // copied per request.
  auto shared = std::make_shared<const Reply>(std::move(reply));
  handle_notes([shared](const ReceivedRequest&) { return shared; });
}

void StandIn::answer_bind(Reply reply) {
  auto shared = std::make_shared<const Reply>(std::move(reply));
  handle_bind([shared](const ReceivedRequest&) { return shared; });
}

void StandIn::handle_notes(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->notes = std::move(handler);
}

void StandIn::handle_bind(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->bind = std::move(handler);
}

void StandIn::handle_other(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->other = std::move(handler);
}

std::vector<ReceivedRequest> StandIn::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t StandIn::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections.size();
}

bool StandIn::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // Counts every recorded request, redirect hops included, so a call redirected twice counts as
  // three.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

SilentListener::SilentListener() {
  socket_ = loopback_socket();
  ::listen(socket_, 16);
  port_ = bound_port(socket_);
}

SilentListener::~SilentListener() { ::close(socket_); }

std::string SilentListener::origin() const { return origin_of(port_); }

std::uint16_t closed_port() {
  // Binds a free loopback port and closes it at once, so this process leaves nothing listening
  // there.
  int fd = loopback_socket();
  std::uint16_t port = bound_port(fd);
  ::close(fd);
  return port;
}

}  // namespace memoquill::test_support
