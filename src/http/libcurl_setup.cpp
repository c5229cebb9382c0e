/*
 * Runs curl_global_init under a mutex until it has succeeded once, so concurrent client builds run
 * one after another.
 */
#include "http/libcurl_setup.h"

#include <string>

namespace memoquill::http {

Result<void> LibcurlSetup::ensure() {
  std::lock_guard lock(mutex_);
  if (done_) return {};
  CURLcode code = init_(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return fail(std::string("curl_global_init: ") + curl_easy_strerror(code));
  done_ = true;
  return {};
}

}  // namespace memoquill::http
