#include "app/dispatch.h"

#include <atomic>
#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/command_table.h"

namespace memoquill::app {

namespace {

// The rows of the table grouped by name length, built when compiling: a name is compared only
// with the one or two commands of its length.
constexpr std::size_t longest_name() {
  std::size_t longest = 0;
  for (const Command& command : kCommands) longest = std::max(longest, command.name.size());
  return longest;
}

struct LengthIndex {
  std::array<std::size_t, kCommands.size()> rows{};  // row numbers, ordered by name length
  std::array<std::size_t, longest_name() + 2>
      first_row{};  // rows[first_row[n]..first_row[n+1]] have length n
};

constexpr LengthIndex build_length_index() {
  LengthIndex index;
  for (const Command& command : kCommands) ++index.first_row[command.name.size() + 1];
  for (std::size_t n = 1; n < index.first_row.size(); ++n) index.first_row[n] += index.first_row[n - 1];
  auto next = index.first_row;
  for (std::size_t row = 0; row < kCommands.size(); ++row)
    index.rows[next[kCommands[row].name.size()]++] = row;
  return index;
}

constexpr LengthIndex kByLength = build_length_index();

const Command* find_command(std::string_view name) {
  if (name.size() > longest_name()) return nullptr;
  for (std::size_t i = kByLength.first_row[name.size()]; i < kByLength.first_row[name.size() + 1]; ++i) {
    const Command& command = kCommands[kByLength.rows[i]];
    if (command.name == name) return &command;
  }
  return nullptr;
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
    call.responder->reject(
        nlohmann::json(result.error()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

// Runs the command's body and settles the call with its result. An exception ends the command
// with a rejection, so that every call is still answered once.
void run_and_answer(const Command& command, shell::Invoke& call) {
  Result<std::string> result = fail("");
  try {
    result = command.body(*call.app, CommandArgs(call.command, call.args_json));
  } catch (...) {
    result = aborted(std::current_exception());
  }
  answer(call, std::move(result));
}

// The same for a body that settles later, perhaps from another task; the first settling counts.
void run_async_and_answer(const Command& command, std::shared_ptr<shell::Invoke> call) {
  auto settled = std::make_shared<std::atomic<bool>>(false);
  Settle settle = [call, settled](Result<std::string> result) {
    if (!settled->exchange(true)) answer(*call, std::move(result));
  };
  try {
    command.async_body(call->app, CommandArgs(call->command, call->args_json), settle);
  } catch (...) {
    settle(aborted(std::current_exception()));
  }
}

}  // namespace

void run_command(const Command& command, shell::Invoke& call) {
  if (command.mode == RunMode::at_once) {
    run_and_answer(command, call);
    return;
  }
  // The whole call moves into the task; its arguments are read there.
  auto moved = std::make_shared<shell::Invoke>(std::move(call));
  std::shared_ptr<shell::AppHandle> app = moved->app;
  try {
    if (command.async_body) {
      app->spawn_task([moved, &command] { run_async_and_answer(command, moved); });
    } else {
      app->spawn_task([moved, &command] { run_and_answer(command, *moved); });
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
