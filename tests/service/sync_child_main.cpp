// One real sync in a process of its own, for the crash test: the configuration folder and the
// service origin come from the command line; the count of notes written goes to standard output.
#include <future>
#include <iostream>
#include <memory>

#include "commands/service/sync_command.h"
#include "service_fixture.h"
#include "support/test_app_handle.h"

int main(int argc, char** argv) {
  using namespace memoquill;
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " CONFIG_DIR ORIGIN\n";
    return 2;
  }
  auto app = std::make_shared<testing::TestAppHandle>(argv[1]);
  auto client = testing::make_client();
  std::promise<Result<std::vector<Note>>> answer;
  service::sync_notes(app, testing::endpoint_at(argv[2], client),
                      [&answer](Result<std::vector<Note>> notes) { answer.set_value(std::move(notes)); });
  Result<std::vector<Note>> written = answer.get_future().get();
  app->join_tasks();
  if (!written) {
    std::cout << "error: " << written.error() << '\n';
    return 1;
  }
  std::cout << "written: " << written->size() << '\n';
  return 0;
}
