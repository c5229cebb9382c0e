#include "http/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "http/ascii.h"
#include "http/build_settings.h"
#include "http/libcurl_setup.h"
#include "http/retrying_once.h"
#include "http/system_proxy.h"

namespace memoquill::http {

namespace {

// A very large Content-Length is not reserved up front; the body still grows as it arrives.
constexpr curl_off_t kLargestReservation = curl_off_t{256} << 20;

// Owning handles: each object goes back to its library's own free function.
template <auto Free>
struct FreedBy {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};
using Certificate = std::unique_ptr<X509, FreedBy<X509_free>>;
using EasyHandle = std::unique_ptr<CURL, FreedBy<curl_easy_cleanup>>;
using MultiHandle = std::unique_ptr<CURLM, FreedBy<curl_multi_cleanup>>;
using HeaderList = std::unique_ptr<curl_slist, FreedBy<curl_slist_free_all>>;

Result<std::vector<Certificate>> read_certificates(const std::string& path) {
  std::unique_ptr<BIO, FreedBy<BIO_free>> file(BIO_new_file(path.c_str(), "r"));
  if (!file) return fail("cannot read the CA file " + path);
  std::vector<Certificate> certificates;
  while (X509* certificate = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr))
    certificates.emplace_back(certificate);
  ERR_clear_error();  // the end of the file reads as an error
  if (certificates.empty()) return fail("no certificate in the CA file " + path);
  return certificates;
}

// Appends a header line to the list; false when out of memory (the list is kept).
bool append_header(HeaderList& headers, const std::string& line) {
  curl_slist* head = headers.release();
  curl_slist* longer = curl_slist_append(head, line.c_str());
  headers.reset(longer ? longer : head);
  return longer != nullptr;
}

// One spare body buffer: the largest one given back.
std::mutex spare_mutex;
std::string spare_body;

// One request while libcurl carries it.
struct Transfer {
  Request request;
  ExchangeDone done;
  Exchange exchange;
  HeaderList headers;  // outlives the easy handle that sends it
  EasyHandle easy;
  char error[CURL_ERROR_SIZE] = {};
  // The header block being received; libcurl reports the blocks of redirects and of 1xx answers too.
  long block_status = 0;
  bool block_has_location = false;
  std::optional<std::string> block_content_type;
  curl_off_t block_content_length = -1;

  void start_block(std::string_view status_line) {
    // "HTTP/1.1 200 OK", "HTTP/2 200"
    block_status = 0;
    size_t space = status_line.find(' ');
    for (size_t i = space + 1; space != std::string_view::npos && i < status_line.size(); ++i) {
      char c = status_line[i];
      if (c < '0' || c > '9') break;
      block_status = block_status * 10 + (c - '0');
    }
    block_has_location = false;
    block_content_type.reset();
    block_content_length = -1;
    exchange.body.clear();
  }

  void end_block() {
    bool redirect = block_status >= 300 && block_status < 400 && block_has_location;
    if (block_status < 200 || redirect) return;  // libcurl follows it, or fails on it
    exchange.answered = true;
    exchange.status = block_status;
    exchange.content_type = block_content_type;
    // The body is received into one allocation of its announced size (libcurl tells the length
    // only after this callback).
    if (block_content_length > 0 && exchange.body.empty())
      exchange.body = body_buffer(static_cast<size_t>(std::min(block_content_length, kLargestReservation)) +
                                  kBodyPadding);
  }

  void header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) return start_block(line);
    if (line == "\r\n" || line == "\n") return end_block();
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = line.substr(0, colon);
    if (equals_ignoring_ascii_case(name, "location")) {
      block_has_location = true;
    } else if (equals_ignoring_ascii_case(name, "content-type") && !block_content_type) {
      block_content_type = std::string(trim_http_whitespace(line.substr(colon + 1)));
    } else if (equals_ignoring_ascii_case(name, "content-length")) {
      std::string_view value = trim_http_whitespace(line.substr(colon + 1));
      curl_off_t length = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error == std::errc() && end == value.data() + value.size()) block_content_length = length;
    }
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  try {
    static_cast<Transfer*>(user)->header_line(std::string_view(data, size * count));
    return size * count;
  } catch (...) {
    return 0;  // out of memory: libcurl ends the transfer with an error
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  try {
    static_cast<Transfer*>(user)->exchange.body.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

CURLcode add_extra_certificates(CURL*, void* ssl_ctx, void* user) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (const Certificate& certificate : *static_cast<std::vector<Certificate>*>(user))
    X509_STORE_add_cert(store, certificate.get());
  ERR_clear_error();  // a certificate already in the (cached) store is no error of ours
  return CURLE_OK;
}

}  // namespace

class HttpClient::Impl {
 public:
  Impl(ClientSettings settings, MultiHandle multi, std::vector<Certificate> extra_certificates)
      : settings_(std::move(settings)),
        multi_(std::move(multi)),
        extra_certificates_(std::move(extra_certificates)) {}

  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    if (thread_.joinable()) thread_.join();
  }

  void start() {
    thread_ = std::thread([this] { run(); });
  }

  void send(Request request, ExchangeDone done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    // The system's proxy resolver may block, so it is asked here and not on the network thread.
    std::optional<std::string> proxy = system_proxy_for(transfer->request.url);
    if (!configure(*transfer, proxy)) {
      transfer->exchange.failure = Failure{FailureKind::other, "failed to set up the request"};
      return finish(std::move(transfer));
    }
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_.get());
  }

 private:
  bool configure(Transfer& transfer, const std::optional<std::string>& proxy) {
    transfer.easy.reset(curl_easy_init());
    if (!transfer.easy) return false;
    CURL* easy = transfer.easy.get();
    const Request& request = transfer.request;
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.max_idle.count()));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Debian's default CA path makes every new connection read the whole bundle again; the
    // bundle holds the same certificates, and libcurl caches the store built from it.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    if (!extra_certificates_.empty()) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_extra_certificates);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &extra_certificates_);
    }
    if (proxy) ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str()) == CURLE_OK;
    // A proxy's own answer to the tunnel request ("200 Connection established", or its refusal)
    // is none of the service's: only the service's headers reach on_header.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    if (request.method == Request::Method::post) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      if (!append_header(transfer.headers, "Content-Type: " + request.content_type)) return false;
      if (!append_header(transfer.headers, "Expect:")) return false;
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers.get());
    }
    return ok;
  }

  void run() {
    std::list<std::unique_ptr<Transfer>> active;
    while (true) {
      std::deque<std::unique_ptr<Transfer>> arrived;
      bool stopping;
      {
        std::lock_guard lock(mutex_);
        arrived.swap(pending_);
        stopping = stopping_;
      }
      for (auto& transfer : arrived) {
        if (curl_multi_add_handle(multi_.get(), transfer->easy.get()) != CURLM_OK) {
          transfer->exchange.failure = Failure{FailureKind::other, "failed to start the request"};
          finish(std::move(transfer));
          continue;
        }
        active.push_back(std::move(transfer));
      }
      if (stopping) break;

      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(active.begin(), active.end(), [&](const auto& transfer) {
          return transfer->easy.get() == message->easy_handle;
        });
        if (it == active.end()) continue;
        std::unique_ptr<Transfer> transfer = std::move(*it);
        active.erase(it);
        curl_multi_remove_handle(multi_.get(), transfer->easy.get());
        if (message->data.result != CURLE_OK) record_failure(*transfer, message->data.result);
        finish(std::move(transfer));
      }
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    for (auto& transfer : active) {
      curl_multi_remove_handle(multi_.get(), transfer->easy.get());
      transfer->exchange.failure = Failure{FailureKind::other, "the HTTP client was shut down"};
      finish(std::move(transfer));
    }
  }

  static void record_failure(Transfer& transfer, CURLcode code) {
    std::string text = transfer.error[0] ? transfer.error : curl_easy_strerror(code);
    long tunnel_status = 0;
    long new_connections = 0;
    curl_off_t handshake_done_at = 0;
    CURL* easy = transfer.easy.get();
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel_status);
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &new_connections);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &handshake_done_at);
    bool reached_service = new_connections == 0 || handshake_done_at > 0;
    transfer.exchange.failure =
        Failure{classify_failure(code, tunnel_status, reached_service), std::move(text)};
  }

  static void finish(std::unique_ptr<Transfer> transfer) {
    Exchange exchange = std::move(transfer->exchange);
    if (exchange.body.capacity() < exchange.body.size() + kBodyPadding)
      exchange.body.reserve(exchange.body.size() + kBodyPadding);
    ExchangeDone done = std::move(transfer->done);
    transfer.reset();
    try {
      done(std::move(exchange));
    } catch (...) {
      // A callback that throws must not take the network thread with it.
    }
  }

  const ClientSettings settings_;
  const MultiHandle multi_;
  std::vector<Certificate> extra_certificates_;
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

std::string body_buffer(size_t capacity) {
  std::string body;
  {
    std::lock_guard lock(spare_mutex);
    // Only for an answer of about its size: a small answer does not carry a large buffer away.
    if (spare_body.capacity() >= capacity && spare_body.capacity() / 2 <= capacity) body.swap(spare_body);
  }
  body.clear();
  body.reserve(capacity);
  return body;
}

void recycle_body(std::string&& body) {
  std::string old;
  std::lock_guard lock(spare_mutex);
  if (body.capacity() > spare_body.capacity()) {
    old.swap(spare_body);  // freed after the lock is released
    spare_body.swap(body);
  }
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

void HttpClient::send(Request request, ExchangeDone done) {
  impl_->send(std::move(request), std::move(done));
}

ClientSettings default_client_settings() {
  ClientSettings settings;
  settings.extra_ca_file = std::string(extra_ca_file());
  return settings;
}

Result<std::unique_ptr<HttpClient>> build_http_client(const ClientSettings& settings) {
  static LibcurlSetup libcurl;
  if (Result<void> ready = libcurl.ensure(); !ready) return std::move(ready).take_error();
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  if (!(version->features & CURL_VERSION_SSL) || !version->ssl_version ||
      !std::string_view(version->ssl_version).starts_with("OpenSSL"))
    return fail("libcurl is not built with OpenSSL");

  std::vector<Certificate> extra_certificates;
  if (!settings.extra_ca_file.empty()) {
    auto read = read_certificates(settings.extra_ca_file);
    if (!read) return std::move(read).take_error();
    extra_certificates = std::move(read.value());
  }

  MultiHandle multi(curl_multi_init());
  if (!multi) return fail("curl_multi_init failed");
  curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, settings.max_idle_connections);
  auto impl = std::make_unique<HttpClient::Impl>(settings, std::move(multi), std::move(extra_certificates));
  try {
    impl->start();
  } catch (const std::exception& error) {
    return fail(std::string("cannot start the network thread: ") + error.what());
  }
  return std::make_unique<HttpClient>(std::move(impl));
}

Result<HttpClient*> shared_http_client() {
  // Never destroyed: the client lives until the process ends, beside tasks that may still use it.
  static auto* const once = new RetryingOnce<HttpClient>();
  return once->get([] { return build_http_client(); });
}

std::string percent_encoded(std::string_view text) {
  // No handle needed: libcurl ignores it for escaping since 7.82.
  std::unique_ptr<char, FreedBy<curl_free>> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
  if (!escaped) throw std::bad_alloc();
  return escaped.get();
}

}  // namespace memoquill::http
