// One sync_notes against the origin given as the only argument, with the application configuration
// folder under $XDG_CONFIG_HOME, in a process of its own: the diagnostic lines are decided once per
// process by what standard error is. Prints the notes written or the error text to standard output;
// exits 0 when the sync succeeded.
#include <cstdio>
#include <future>
#include <memory>

#include "http/http_client.h"
#include "notes/service/sync_notes.h"
#include "support/test_app_handle.h"

int main(int argc, char** argv) {
  using namespace memoquill;
  if (argc != 2) {
    std::fprintf(stdout, "usage: sync_once ORIGIN\n");
    return 2;
  }
  auto app = std::make_shared<test_support::TestAppHandle>();
  std::promise<Result<std::vector<Note>>> answer;
  service::sync_notes(app, service::Endpoint{argv[1], &http::shared_http_client},
                      [&](Result<std::vector<Note>> notes) { answer.set_value(std::move(notes)); });
  Result<std::vector<Note>> written = answer.get_future().get();
  app->join_tasks();
  if (!written) {
    std::fprintf(stdout, "%s\n", written.error().c_str());
    return 1;
  }
  std::fprintf(stdout, "%zu notes written\n", written->size());
  return 0;
}
