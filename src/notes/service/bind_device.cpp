/*
 * Checks a pairing code, sends it to the notes service and, when the service accepts it, stores it
 * in the settings file. bind_device normalizes the code, checks it, and finds the config path
 * before any request is sent. The answer comes back through a callback that captures the app, the
 * code and the path. Only an accepted answer leads to a settings write.
 */
#include "notes/service/bind_device.h"

#include <unicode/ucasemap.h>

#include <memory>

#include "notes/diagnostics.h"
#include "notes/service/debug_notation.h"
#include "notes/settings.h"
#include "notes/unicode_text.h"

namespace memoquill::service {

namespace {

constexpr std::string_view kLog = "bind_device: ";

bool is_ascii_letter_or_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string normalize_pairing_code(std::string_view code) {
  std::string_view trimmed = trim_white_space(code);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  // If ICU cannot open the case map, the trimmed code is returned unchanged, so bind_device's
  // checks judge it as given.
  if (U_FAILURE(status)) return std::string(trimmed);
  // Three bytes of room per input byte plus one; if ICU still overflows, it reports the needed
  // length, and the second call retries with exactly length + 1.
  std::string upper(trimmed.size() * 3 + 1, '\0');
  int32_t length = ucasemap_utf8ToUpper(map.get(), upper.data(), static_cast<int32_t>(upper.size()),
                                        trimmed.data(), static_cast<int32_t>(trimmed.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    upper.resize(static_cast<size_t>(length) + 1);
    length = ucasemap_utf8ToUpper(map.get(), upper.data(), static_cast<int32_t>(upper.size()), trimmed.data(),
                                  static_cast<int32_t>(trimmed.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(trimmed);
  upper.resize(static_cast<size_t>(length));
  return upper;
}

void bind_device(std::shared_ptr<shell::AppHandle> app, const Endpoint& endpoint,
                 const std::string& pairing_code, std::function<void(Result<nlohmann::json>)> done) {
  std::string code = normalize_pairing_code(pairing_code);
  // size() counts bytes after upper-casing, so "abc12ß" becomes "ABC12SS", seven bytes, and is
  // refused here.
  if (code.size() != 6) return done(fail("配对码必须为6位"));
  for (char c : code)
    if (!is_ascii_letter_or_digit(c)) return done(fail("配对码只能包含字母和数字"));

  // Resolved before the request, so a path failure ends the command without contacting the
  // service.
  Result<std::filesystem::path> path = config_file_path(*app);
  if (!path) return done(std::move(path).take_error());
  log_line({kLog, "config_path = ", path->native()});

  post_bind_request(endpoint, code, resume_in_task(app),
                    [app, code, path = *path, done](Result<nlohmann::json> answer) {
                      if (!answer) return done(std::move(answer).take_error());
                      if (!is_success_answer(*answer)) {
                        log_line({kLog, "API returned error: ", debug_notation(*answer)});
                        // A refusal goes to done as a value, not an error, so the caller gets the
                        // service's own answer.
                        return done(std::move(answer));
                      }
                      // The stored folder stays; an unreadable settings file is replaced without one.
                      Result<std::optional<AppConfig>> stored = load_config(*app);
                      // The normalized code is stored; notes_dir is kept only when load_config
                      // succeeds and finds settings.
                      AppConfig settings{code, std::nullopt};
                      if (stored && *stored) settings.notes_dir = (*stored)->notes_dir;
                      log_line({kLog, "saving config to ", path.native()});
                      if (Result<void> written = write_config(*app, settings); !written)
                        return done(std::move(written).take_error());
                      log_line({kLog, "config saved successfully"});
                      done(std::move(answer));
                    });
}

}  // namespace memoquill::service
