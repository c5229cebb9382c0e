// One sync_notes in a process of its own: the crash test kills it part-way, and the journal test
// gives it the standard error a program started from the desktop gets (the diagnostic lines are
// decided once per process by what standard error is).
// Usage: memoquill_sync_once ORIGIN [CONFIG_DIR]. The application configuration folder is
// CONFIG_DIR, or the one under $XDG_CONFIG_HOME. Prints the count of notes written or the error
// text to standard output; exits 0 when the sync succeeded.
#include <cstdio>
#include <future>
#include <memory>

#include "http/http_client.h"
#include "notes/service/sync_notes.h"
#include "support/test_app_handle.h"

int main(int argc, char** argv) {
  using namespace memoquill;
  if (argc != 2 && argc != 3) {
    std::fprintf(stdout, "usage: %s ORIGIN [CONFIG_DIR]\n", argv[0]);
    return 2;
  }
  auto app = argc == 3 ? std::make_shared<test_support::TestAppHandle>(argv[2])
                       : std::make_shared<test_support::TestAppHandle>();
  std::promise<Result<std::vector<Note>>> answer;
  service::sync_notes(app, service::Endpoint{argv[1], &http::shared_http_client},
                      [&](Result<std::vector<Note>> notes) { answer.set_value(std::move(notes)); });
  Result<std::vector<Note>> written = answer.get_future().get();
  app->join_tasks();
  if (!written) {
    std::fprintf(stdout, "error: %s\n", written.error().c_str());
    return 1;
  }
  std::fprintf(stdout, "%zu notes written\n", written->size());
  return 0;
}
