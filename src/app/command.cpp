/*
 * Reads a call's string arguments on demand and turns handler results into command answers: an
 * empty success becomes the JSON text null, and a writer's failure gets a serialisation prefix.
 */
#include "app/command.h"

#include "shell/errors.h"

namespace memoquill::app {

Result<std::string> CommandArgs::text(std::string_view key) const {
  // Parsed once and kept. A malformed text parses to a discarded value, which is not an object, so
  // every key then reports as missing.
  if (!parsed_) parsed_ = nlohmann::json::parse(json_, nullptr, /*allow_exceptions=*/false);
  const nlohmann::json& args = *parsed_;
  auto value = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || value == args.end()) return fail(shell::missing_argument_text(command_, key));
  if (!value->is_string()) return fail(shell::argument_not_string_text(command_, key));
  return value->get<std::string>();
}

Result<std::string> null_answer(Result<void> done) {
  if (!done) return std::move(done).take_error();
  return std::string("null");
}

Result<std::string> json_answer(Result<std::string> written) {
  if (!written) return fail("序列化结果失败: " + written.error());
  return written;
}

}  // namespace memoquill::app
