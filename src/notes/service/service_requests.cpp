/*
 * Builds the notes and bind requests and sends them through the endpoint's client. The network
 * callback moves each exchange into `resume`, so status checks, decoding, parsing and `done` run
 * on the worker. A notes body goes through notes_body_of and later read_notes_body. A bind answer
 * is read as JSON whatever its status.
 */
#include "notes/service/service_requests.h"

#include <cstdint>
#include <memory>

#include <simdjson.h>

#include "http/body_text.h"
#include "http/build_settings.h"
#include "http/encoding_labels.h"
#include "http/status_line.h"
#include "notes/diagnostics.h"
#include "notes/service/limited_json.h"
#include "notes/service/notes_answer.h"
#include "notes/service/page_texts.h"

namespace memoquill::service {

namespace {

constexpr std::string_view kLog = "fetch_notes_impl: ";

// The shared client, or the build failure as the command's final text (logged as well).
Result<http::HttpClient*> client_of(const Endpoint& endpoint) {
  Result<http::HttpClient*> client = endpoint.client();
  if (!client) {
    // The command ends with kClientBuildFailed followed by the build error, and that same text is
    // logged.
    std::string text = std::string(kClientBuildFailed) + client.error();
    log_line({text});
    return fail(std::move(text));
  }
  return client;
}

// Timeout and connect failures give the fixed texts of page_texts.h, which the page matches to
// stop polling. Any other failure keeps its own text behind a generic prefix.
std::string send_failure_text(const http::Failure& failure) {
  switch (failure.kind) {
    case http::FailureKind::timeout:
      return request_timeout_text();
    case http::FailureKind::connect:
      return std::string(kCannotConnectText);
    case http::FailureKind::other:
      break;
  }
  return "网络请求失败: " + failure.text;
}

// The preview line shows the body's first 500 bytes, cut on a character boundary.
constexpr size_t kPreviewBytes = 500;

// A body in UTF-8 without a byte-order mark is its own text once its bytes are valid, and the JSON
// reader checks every byte as it parses: only the part that the preview shows is checked here (to
// a character boundary safely past 500 bytes), so that a large answer is checked once, not twice.
bool is_utf8_to_check_later(std::string_view bytes, const std::optional<std::string>& content_type) {
  constexpr size_t kChecked = kPreviewBytes + 8;  // past the preview's last character, whatever its length
  // Bodies of at most 508 bytes are always decoded in full, so the deferred check is only used
  // where it saves a second pass.
  if (bytes.size() <= kChecked) return false;
  // A UTF-8 or UTF-16 byte-order mark sends the body through the decoder.
  if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE"))
    return false;
  const http::Encoding* encoding = content_type ? http::encoding_from_content_type(*content_type) : nullptr;
  // An absent or unrecognised Content-Type leaves the body eligible for deferral, like a declared
  // UTF-8 one.
  if (encoding && encoding->decoder != http::Decoder::utf8) return false;
  size_t boundary = utf8_prefix(bytes, kChecked).size();
  // The byte at the cut must not be a continuation byte (top bits 10), and the bytes before it
  // must be valid UTF-8. Otherwise the whole body is decoded.
  return (static_cast<unsigned char>(bytes[boundary]) & 0xC0) != 0x80 &&
         simdjson::validate_utf8(bytes.data(), boundary);
}

Result<NotesBody> notes_body_of(http::Exchange exchange) {
  // A failure before any answer is reported at once. A failure after the answer (reading the body)
  // only counts once the status line is logged and the status is in 200..299.
  if (exchange.failure && !exchange.answered) return fail(send_failure_text(*exchange.failure));
  log_line({kLog, "HTTP 状态码: ", http::status_text(exchange.status)});
  if (exchange.status < 200 || exchange.status > 299)
    return fail("服务器返回错误: HTTP " + std::to_string(exchange.status));
  if (exchange.failure) return fail("读取响应体失败: " + exchange.failure->text);

  NotesBody body;
  body.unchecked_utf8 = is_utf8_to_check_later(exchange.body, exchange.content_type);
  // Deferred bodies keep their raw bytes; all others are decoded according to their Content-Type.
  body.text = body.unchecked_utf8 ? std::move(exchange.body)
                                  : http::decode_body(std::move(exchange.body), exchange.content_type);
  log_line({kLog, "原始响应体(前500字符): ", utf8_prefix(body.text, kPreviewBytes)});
  return body;
}

Result<nlohmann::json> read_bind_exchange(http::Exchange exchange) {
  // No answer at all means a network failure, while a body that could not be read counts as a
  // parse failure.
  if (exchange.failure && !exchange.answered) return fail("网络请求失败: " + exchange.failure->text);
  if (exchange.failure) return fail("解析响应失败: " + exchange.failure->text);
  // The body as UTF-8 bytes, whatever the Content-Type; the reader refuses a byte-order mark.
  Result<nlohmann::json> answer = parse_limited_json(exchange.body);
  // The parser's own error detail is dropped in favour of one fixed text.
  if (!answer) return fail("解析响应失败: error decoding response body");
  return answer;
}

}  // namespace

Resume resume_in_task(std::shared_ptr<shell::AppHandle> app) {
  return [app](std::function<void()> work) {
    // Each piece of resumed work gets its own task, and any exception is swallowed, so `done` is
    // then never called.
    app->spawn_task([work = std::move(work)] {
      try {
        work();
      } catch (...) {
      }
    });
  };
}

Endpoint notes_service() { return Endpoint{std::string(http::service_origin()), &http::shared_http_client}; }

bool is_success_answer(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  auto code = answer.find("code");
  // Only an integer that nlohmann holds as unsigned and equal to 0 counts; 0.0 is a float and
  // fails.
  return code != answer.end() && code->is_number_unsigned() && code->get<std::uint64_t>() == 0;
}

Result<ReadNotes> read_notes_body(NotesBody body, const SkipNote& skip) {
  // Passes the deferred-check flag on, so the reader validates the UTF-8 while it parses.
  return read_notes_answer(std::move(body.text), skip, body.unchecked_utf8);
}

void fetch_notes_impl(const Endpoint& endpoint, const std::string& pairing_code, const Resume& resume,
                      NotesDone done) {
  fetch_notes_body(endpoint, pairing_code, resume, [done = std::move(done)](Result<NotesBody> body) {
    if (!body) return done(std::move(body).take_error());
    // No skip is given, so every note that reads is returned.
    Result<ReadNotes> read = read_notes_body(std::move(body).value(), nullptr);
    if (!read) return done(std::move(read).take_error());
    done(std::move(read->notes));
  });
}

void fetch_notes_body(const Endpoint& endpoint, const std::string& pairing_code, const Resume& resume,
                      NotesBodyDone done) {
  http::Request request;
  request.url = endpoint.origin + "/api/client/notes?pairing_code=" + http::percent_encoded(pairing_code);
  log_line({kLog, "请求 URL: ", request.url});
  Result<http::HttpClient*> client = client_of(endpoint);
  // A client that cannot be built calls `done` at once on the caller's thread, and nothing is
  // sent.
  if (!client) return done(std::move(client).take_error());
  (*client)->send(std::move(request), [resume, done = std::move(done)](http::Exchange exchange) mutable {
    // The exchange goes into a shared_ptr so that the closure given to `resume` stays copyable, as
    // std::function requires.
    auto shared = std::make_shared<http::Exchange>(std::move(exchange));
    resume([shared, done = std::move(done)] { done(notes_body_of(std::move(*shared))); });
  });
}

void post_bind_request(const Endpoint& endpoint, const std::string& pairing_code, const Resume& resume,
                       AnswerDone done) {
  http::Request request;
  request.method = http::Request::Method::post;
  request.url = endpoint.origin + "/api/client/bind";
  request.content_type = "application/json";
  // The body is built through nlohmann-json, so the pairing code is escaped as a JSON string.
  request.body = nlohmann::json{{"pairing_code", pairing_code}}.dump();
  Result<http::HttpClient*> client = client_of(endpoint);
  if (!client) return done(std::move(client).take_error());
  (*client)->send(std::move(request), [resume, done = std::move(done)](http::Exchange exchange) mutable {
    auto shared = std::make_shared<http::Exchange>(std::move(exchange));
    resume([shared, done = std::move(done)] { done(read_bind_exchange(std::move(*shared))); });
  });
}

}  // namespace memoquill::service
