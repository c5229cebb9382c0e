#pragma once
// libcurl's process-wide set-up (curl_global_init). It counts as done only once it has succeeded:
// after a failure nothing is kept, so the next client build tries again.

#include <curl/curl.h>

#include <mutex>

#include "base/result.h"

namespace memoquill::http {

class LibcurlSetup {
 public:
  using Init = CURLcode (*)(long flags);
  explicit LibcurlSetup(Init init = &curl_global_init) : init_(init) {}

  // Runs the set-up unless it has succeeded before; callers wait while another one runs it.
  Result<void> ensure();

 private:
  const Init init_;
  std::mutex mutex_;
  bool done_ = false;
};

}  // namespace memoquill::http
