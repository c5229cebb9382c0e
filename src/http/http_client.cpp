#include "http/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "http/ascii.h"
#include "http/build_settings.h"
#include "http/libcurl_setup.h"
#include "http/network_thread.h"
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
  std::list<std::unique_ptr<Transfer>>::iterator place;  // in the network thread's list while active
  bool body_started = false;

  // The `index`th value of a header of the answer being received, without the white space around
  // it; none when there is none. Those of 1xx answers and of a proxy's tunnel answer are apart.
  std::optional<std::string_view> header(const char* name, size_t index = 0) const {
    curl_header* found = nullptr;
    if (curl_easy_header(easy.get(), name, index, CURLH_HEADER, -1, &found) != CURLHE_OK) return std::nullopt;
    // libcurl trims a value, but keeps the carriage return of an empty one.
    return trim_http_whitespace(found->value);
  }

  // libcurl follows a 3xx answer to its first Location that is not empty (or fails on it).
  bool is_followed_redirect(long status) const {
    if (status < 300 || status > 399) return false;
    for (size_t i = 0; std::optional<std::string_view> location = header("Location", i); ++i)
      if (!location->empty()) return true;
    return false;
  }

  // At the end of every header block: libcurl reports those of 1xx answers and of the redirects it
  // follows too, and the final answer's status line and headers have arrived at its end.
  void headers_ended() {
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || is_followed_redirect(status)) return;
    exchange.answered = true;
    exchange.status = status;
    if (std::optional<std::string_view> content_type = header("Content-Type"))
      exchange.content_type = std::string(*content_type);
  }

  // libcurl hands over the final answer's body only: those of the redirects it follows are skipped.
  void body_data(std::string_view data) {
    if (!std::exchange(body_started, true)) {
      // One allocation of the announced size (libcurl knows it from here on, not at the headers' end).
      curl_off_t length = -1;
      curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0)
        exchange.body =
            body_buffer(static_cast<size_t>(std::min(length, kLargestReservation)) + kBodyPadding);
    }
    exchange.body.append(data);
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  check_network_thread();
  std::string_view line(data, size * count);
  try {
    if (line == "\r\n" || line == "\n") static_cast<Transfer*>(user)->headers_ended();
    return size * count;
  } catch (...) {
    return 0;  // out of memory: libcurl ends the transfer with an error
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  check_network_thread();
  try {
    static_cast<Transfer*>(user)->body_data(std::string_view(data, size * count));
    return size * count;
  } catch (...) {
    return 0;
  }
}

CURLcode add_extra_certificates(CURL*, void* ssl_ctx, void* user) {
  check_network_thread();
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
    // Every option is checked: a request without one that libcurl refused would be another request
    // than the one asked for, so it is not sent.
    bool all_set = true;
    auto set = [&, easy = transfer.easy.get()](CURLoption option, auto value) {
      all_set = curl_easy_setopt(easy, option, value) == CURLE_OK && all_set;
    };
    const Request& request = transfer.request;
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    set(CURLOPT_ERRORBUFFER, transfer.error);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
    set(CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.max_idle.count()));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Debian's default CA path makes every new connection read the whole bundle again; the
    // bundle holds the same certificates, and libcurl caches the store built from it.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    if (!extra_certificates_.empty()) {
      set(CURLOPT_SSL_CTX_FUNCTION, &add_extra_certificates);
      set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&extra_certificates_));
    }
    if (proxy) set(CURLOPT_PROXY, proxy->c_str());
    // A proxy's own answer to the tunnel request ("200 Connection established", or its refusal)
    // is none of the service's: only the service's headers reach on_header.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    if (request.method == Request::Method::post) {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDS, request.body.data());
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      if (!append_header(transfer.headers, "Content-Type: " + request.content_type)) return false;
      if (!append_header(transfer.headers, "Expect:")) return false;
      set(CURLOPT_HTTPHEADER, transfer.headers.get());
    }
    return all_set;
  }

  void run() {
    become_network_thread();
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
        Transfer& added = *transfer;
        active.push_back(std::move(transfer));
        added.place = std::prev(active.end());
      }
      if (stopping) break;

      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        char* data = nullptr;  // the transfer, as CURLOPT_PRIVATE set it
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
        auto place = static_cast<Transfer*>(static_cast<void*>(data))->place;
        std::unique_ptr<Transfer> transfer = std::move(*place);
        active.erase(place);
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
    // A value that libcurl does not have stays 0.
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
  if (CURLMcode set = curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, settings.max_idle_connections);
      set != CURLM_OK)
    return fail(std::string("curl_multi_setopt failed: ") + curl_multi_strerror(set));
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
