// One real sync in a process of its own, for the crash test: the configuration folder and the
// service origin come from the command line; the count of notes written goes to standard output.
#include <future>
#include <iostream>
#include <memory>

#include "notes/service/sync_notes.h"
#include "service_fixture.h"
#include "support/test_app_handle.h"

int main(int argc, char** argv) {
  namespace mq = memoquill;
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " CONFIG_DIR ORIGIN\n";
    return 2;
  }
  auto app = std::make_shared<mq::test_support::TestAppHandle>(argv[1]);
  auto client = mq::test_support::make_client();
  std::promise<mq::Result<std::vector<mq::Note>>> answer;
  mq::service::sync_notes(
      app, mq::test_support::endpoint_at(argv[2], client),
      [&answer](mq::Result<std::vector<mq::Note>> notes) { answer.set_value(std::move(notes)); });
  mq::Result<std::vector<mq::Note>> written = answer.get_future().get();
  app->join_tasks();
  if (!written) {
    std::cout << "error: " << written.error() << '\n';
    return 1;
  }
  std::cout << "written: " << written->size() << '\n';
  return 0;
}
