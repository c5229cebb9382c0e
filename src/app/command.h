#pragma once
// What a row of the command table holds, and the arguments a command body reads.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app_handle.h"

namespace memoquill::app {

// The arguments object of one call, parsed when a command first asks for a key.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, std::string_view args_json) : command_(command), json_(args_json) {}

  // The text of `key` exactly as sent, or the shell's argument error naming the key and command.
  Result<std::string> text(std::string_view key) const;

 private:
  std::string_view command_;
  std::string_view json_;
  mutable std::optional<nlohmann::json> parsed_;
};

// Runs the command's handler and gives the JSON text of its answer, or the handler's error text.
using CommandBody = Result<std::string> (*)(shell::AppHandle& app, const CommandArgs& args);

// A task command that waits for the network: it starts in its task, hands the rest on to further
// tasks (holding no thread while it waits) and settles the call through `settle`, once. The
// arguments are valid until the body returns.
using Settle = std::function<void(Result<std::string>)>;
using AsyncCommandBody = void (*)(std::shared_ptr<shell::AppHandle> app, const CommandArgs& args,
                                  Settle settle);

// How a command runs, each with the one kind of body it can run.
struct AtOnce {  // inside the dispatcher, on the thread that delivered the call
  CommandBody body;
};
struct InTask {  // the whole call moves into a task on the shell's task runtime
  CommandBody body;
};
struct AsyncTask {  // starts in a task, settles later
  AsyncCommandBody body;
};
using CommandRun = std::variant<AtOnce, InTask, AsyncTask>;

struct Command {
  std::string_view name;
  CommandRun run;
};

// The answer of a command whose handler gives nothing on success.
Result<std::string> null_answer(Result<void> done);

// The JSON text of a handler's value, or the writer's error as the command's error text.
Result<std::string> json_answer(Result<std::string> written);

}  // namespace memoquill::app
