/*
 * Starts the program. process_entry reads the shell's options and runs run() under start_runtime,
 * which turns a FatalError or any other std::exception into a report on standard error and exit
 * code 101. run() registers the dialog plugin and the command dispatcher, builds the generated
 * context on a thread of its own, and hands that context to the shell's builder. A failed build
 * ends the process at once with the same code.
 */
#include "app/process.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/dispatch.h"
#include "context/shell_context.h"
#include "shell/builder.h"
#include "shell/dialog_plugin.h"

namespace memoquill::app {

namespace {

// The context thread's hand-over: the page files in, the built context (or its failure) out.
struct ContextJob {
  context::PageAssets assets;
  std::optional<Result<context::GeneratedContext>> built;
  std::string crash;  // what ended the thread abnormally, if anything did
};

// The thread body catches everything, because an exception leaving a thread function ends the
// whole process. It leaves either built or crash set on the job.
void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "gen-app-context");
  try {
    job->built.emplace(context::app_context(std::move(job->assets)));
  } catch (const std::exception& e) {
    job->crash = e.what();
  } catch (...) {
    job->crash = "unknown exception";
  }
  return nullptr;
}

}  // namespace

void fatal(const std::string& message, std::source_location where) { throw FatalError(message, where); }

int start_runtime(const std::function<void()>& body) {
  // A peer that closes a connection must not end the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    body();
    return 0;
  } catch (const FatalError& e) {
    std::fprintf(stderr, "memoquill: fatal error: %s (at %s:%u)\n", e.what(), e.where().file_name(),
                 static_cast<unsigned>(e.where().line()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "memoquill: fatal error: %s\n", e.what());
  }
  std::fflush(stderr);
  return kFatalExitCode;
}

Result<context::GeneratedContext> build_context_on_thread(context::PageAssets assets,
                                                          std::size_t stack_size) {
  ContextJob job{std::move(assets), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  // pthread_create is skipped when the stack size is refused, so rc carries either failure to the
  // check below.
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // Joining before reading keeps the stack-held job alive for the whole thread run and makes its
  // fields settled before they are read.
  pthread_join(thread, nullptr);
  if (!job.crash.empty()) return fail(job.crash);
  return std::move(*job.built);
}

int process_entry(int argc, char** argv) {
  const shell::RunOptions options = shell::run_options_from(argc, argv);
  return start_runtime([&] { main(options); });
}

// NOLINTNEXTLINE(bugprone-exception-escape): see process.h
void main(const shell::RunOptions& options) { run(options); }

void run(const shell::RunOptions& options) {
  shell::Builder builder;
  builder.plugin(shell::make_dialog_plugin());
  builder.invoke_handler(dispatch_command);

  auto built = build_context_on_thread(context::embedded_page_assets());
  if (!built) {
    std::fprintf(stderr, "memoquill: the generated context failed during its creation: %s\n",
                 built.error().c_str());
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers and flushes nothing, which is why standard
    // error is flushed just before.
    std::_Exit(kFatalExitCode);
  }

  auto ran = std::move(builder).run(context::to_shell_context(std::move(built).value()), options);
  if (!ran) fatal("running the application failed: " + ran.error());
}

}  // namespace memoquill::app
