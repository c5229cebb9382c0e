#pragma once
// The program's start: the process entry, main and run.

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>

#include "base/result.h"
#include "context/generated_context.h"
#include "shell/run_options.h"

namespace memoquill::app {

// A failure the program cannot work without. The start routine reports it with its place and ends
// the process with exit code 101.
class FatalError : public std::runtime_error {
 public:
  FatalError(const std::string& message, std::source_location where)
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void fatal(const std::string& message,
                        std::source_location where = std::source_location::current());

inline constexpr int kFatalExitCode = 101;
inline constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;

// The runtime's start routine: prepares the main thread, runs `body`; 0 when it returns,
// kFatalExitCode when it ends with a fatal error (reported on standard error first).
int start_runtime(const std::function<void()>& body);

// Builds the context on a thread of its own with a stack of `stack_size` bytes and waits for it.
// A thread that cannot be started is fatal; a failed build comes back as the error.
Result<context::GeneratedContext> build_context_on_thread(context::PageAssets assets,
                                                          std::size_t stack_size = kContextThreadStack);

// Process entry: reads the shell's options from the arguments, runs main with them through the
// start routine and gives the exit code.
int process_entry(int argc, char** argv);

// Calls run() and nothing else. Not the program's main: what it throws ends in start_runtime.
void main(const shell::RunOptions& options);  // NOLINT(bugprone-exception-escape)

// Puts the application together and runs it until it ends; every failure ends the process.
void run(const shell::RunOptions& options);

}  // namespace memoquill::app
