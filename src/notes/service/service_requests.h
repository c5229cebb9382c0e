#pragma once
// The two requests of the notes service: the notes request of the sync and the bind request of
// the pairing. Both are asynchronous: the network thread hands each answer to `resume`, which runs
// the rest of the request (decoding, parsing) and then `done` on a worker thread of its choice.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/http_client.h"
#include "notes/records.h"
#include "notes/service/simdjson_notes.h"
#include "shell/app_handle.h"

namespace memoquill::service {

// Where the requests go: an origin to which the paths are appended, and the client that carries
// them. The program's own is the compiled-in origin with the shared client.
struct Endpoint {
  std::string origin;
  std::function<Result<http::HttpClient*>()> client;
};

Endpoint notes_service();

// Runs work on a worker thread (the task runtime's).
using Resume = std::function<void(std::function<void()>)>;

// Resumes on a new task of the application's runtime. A task that throws ends without settling
// its call; the call's responder, dropped unanswered, then rejects it.
Resume resume_in_task(std::shared_ptr<shell::AppHandle> app);

using NotesDone = std::function<void(Result<std::vector<Note>>)>;
using AnswerDone = std::function<void(Result<nlohmann::json>)>;

// GET origin + "/api/client/notes?pairing_code=" + the code (percent-encoded as a query value); the
// notes of a success answer, or the error text. Its diagnostic lines, each after "fetch_notes_impl: ",
// as far as the request gets:
//   the URL               "请求 URL: "
//   the status            "HTTP 状态码: "
//   the preview           "原始响应体(前500字符): "
//   the debug notation    "API 响应: "
//   the count             "解析到 {} 条笔记"
void fetch_notes_impl(const Endpoint& endpoint, const std::string& pairing_code, const Resume& resume,
                      NotesDone done);

// The same request up to the reading of the answer, for a caller that reads it when it is ready:
// `done` gets, on the worker thread, the body that passed the status check and is decoded (the URL,
// status and preview lines are written), or the error text.
struct NotesBody {
  std::string text;
  bool unchecked_utf8 = false;  // UTF-8 bytes that the reader checks as it parses
};
using NotesBodyDone = std::function<void(Result<NotesBody>)>;
void fetch_notes_body(const Endpoint& endpoint, const std::string& pairing_code, const Resume& resume,
                      NotesBodyDone done);

// Reads the body (the debug notation and count lines), leaving out the notes that `skip` names
// (never copied); the count line and `received` still count every note.
Result<ReadNotes> read_notes_body(NotesBody body, const SkipNote& skip);

// POST origin + "/api/client/bind" with {"pairing_code":code}; the parsed answer whatever its
// status, or the error text.
void post_bind_request(const Endpoint& endpoint, const std::string& pairing_code, const Resume& resume,
                       AnswerDone done);

// Whether an answer of the service, as nlohmann-json's tree holds it, reports success: an object
// whose `code` is the literal integer 0 (the bind answer).
bool is_success_answer(const nlohmann::json& answer);

// The text with which a command ends when the client cannot be built (it is also logged).
inline constexpr std::string_view kClientBuildFailed = "构建 HTTP 客户端失败: ";

}  // namespace memoquill::service
