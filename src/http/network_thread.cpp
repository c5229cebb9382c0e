/*
 * Records per thread whether that thread has declared itself the network thread. A guarded
 * function that runs on any other thread aborts the process with its own location.
 */
#include "http/network_thread.h"

#include <cstdio>
#include <cstdlib>

namespace memoquill::http {

namespace {
thread_local bool on_network_thread = false;
}  // namespace

void become_network_thread() { on_network_thread = true; }

void check_network_thread(const char* function, const char* file, unsigned line) {
  if (on_network_thread) return;
  std::fprintf(stderr, "%s (%s:%u) ran off the HTTP client's network thread, which owns its transfers\n",
               function, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace memoquill::http
