#pragma once
// The notes service commands called as the page calls them, and waited for to the end.

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "notes/records.h"
#include "notes/service/service_requests.h"
#include "support/test_app_handle.h"

namespace memoquill::test_support {

// The result, or "<no answer>" when none came within a minute (a test that hangs says so).
template <class T>
Result<T> wait_for(std::future<Result<T>> future) {
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return fail("<no answer>");
  return future.get();
}

// One sync_notes, answered once every task it started has ended.
Result<std::vector<Note>> sync_and_wait(const std::shared_ptr<TestAppHandle>& app,
                                        const service::Endpoint& endpoint);

// One bind_device with `code`, answered once every task it started has ended.
Result<nlohmann::json> bind_and_wait(const std::shared_ptr<TestAppHandle>& app,
                                     const service::Endpoint& endpoint, const std::string& code);

}  // namespace memoquill::test_support
