#include "app/dispatch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "app/command_table.h"
#include "shell/json_text.h"

namespace memoquill::app {

namespace {

const Command* find_command(std::string_view name) {
  auto row = std::ranges::find(kCommands, name, &Command::name);
  return row == kCommands.end() ? nullptr : &*row;
}

Error aborted(std::exception_ptr exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& error) {
    return fail(std::string("命令意外中止: ") + error.what());
  } catch (...) {
    return fail("命令意外中止");
  }
}

void answer(shell::Invoke& call, Result<std::string> result) {
  if (result) {
    call.responder->resolve(std::move(result).value());
  } else {
    // The error text as a JSON string; bytes that are not UTF-8 become U+FFFD.
    call.responder->reject(shell::json_string(result.error()));
  }
}

// Runs the command's body and settles the call with its result. An exception ends the command
// with a rejection, so that every call is still answered once.
void run_and_answer(CommandBody body, shell::Invoke& call) {
  Result<std::string> result = fail("");
  try {
    result = body(*call.app, CommandArgs(call.command, call.args_json));
  } catch (...) {
    result = aborted(std::current_exception());
  }
  answer(call, std::move(result));
}

// The same for a body that settles later, perhaps from another task; the first settling counts.
void run_async_and_answer(AsyncCommandBody body, std::shared_ptr<shell::Invoke> call) {
  auto settled = std::make_shared<std::atomic<bool>>(false);
  Settle settle = [call, settled](Result<std::string> result) {
    if (!settled->exchange(true)) answer(*call, std::move(result));
  };
  try {
    body(call->app, CommandArgs(call->command, call->args_json), settle);
  } catch (...) {
    settle(aborted(std::current_exception()));
  }
}

}  // namespace

void run_command(const Command& command, shell::Invoke& call) {
  if (const auto* at_once = std::get_if<AtOnce>(&command.run)) {
    run_and_answer(at_once->body, call);
    return;
  }
  // The whole call moves into the task; its arguments are read there.
  auto moved = std::make_shared<shell::Invoke>(std::move(call));
  std::shared_ptr<shell::AppHandle> app = moved->app;
  try {
    if (const auto* in_task = std::get_if<InTask>(&command.run)) {
      app->spawn_task([moved, body = in_task->body] { run_and_answer(body, *moved); });
    } else {
      app->spawn_task(
          [moved, body = std::get<AsyncTask>(command.run).body] { run_async_and_answer(body, moved); });
    }
  } catch (const std::exception&) {
    // No task could be started; the call's responder, dropped unanswered, rejects it.
  }
}

bool dispatch_command(shell::Invoke& call) {
  const Command* command = find_command(call.command);
  if (command == nullptr) return false;
  run_command(*command, call);
  return true;
}

}  // namespace memoquill::app
