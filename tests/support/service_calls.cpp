/*
 * Each helper starts a notes service command with a callback that fulfils a promise, waits up to a
 * minute for that result, then joins the app's tasks so nothing the command started outlives the
 * call.
 */
#include "support/service_calls.h"

#include "notes/service/bind_device.h"
#include "notes/service/sync_notes.h"

namespace memoquill::test_support {

Result<std::vector<Note>> sync_and_wait(const std::shared_ptr<TestAppHandle>& app,
                                        const service::Endpoint& endpoint) {
  // The promise sits behind a shared_ptr so the callback that captures it stays copyable.
  auto answer = std::make_shared<std::promise<Result<std::vector<Note>>>>();
  auto future = answer->get_future();
  service::sync_notes(app, endpoint,
                      [answer](Result<std::vector<Note>> notes) { answer->set_value(std::move(notes)); });
  auto result = wait_for(std::move(future));
  // Joined after the answer, so tasks still running past the callback end before the test checks
  // anything.
  app->join_tasks();
  return result;
}

Result<nlohmann::json> bind_and_wait(const std::shared_ptr<TestAppHandle>& app,
                                     const service::Endpoint& endpoint, const std::string& code) {
  auto answer = std::make_shared<std::promise<Result<nlohmann::json>>>();
  auto future = answer->get_future();
  service::bind_device(app, endpoint, code,
                       [answer](Result<nlohmann::json> value) { answer->set_value(std::move(value)); });
  auto result = wait_for(std::move(future));
  app->join_tasks();
  return result;
}

}  // namespace memoquill::test_support
