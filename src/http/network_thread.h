#pragma once
// The network thread: the thread of an HTTP client that runs its libcurl multi handle. While libcurl
// carries a transfer, the transfer's state is touched there only, and libcurl's callbacks run there.

namespace memoquill::http {

// Marks the calling thread as a network thread until it ends.
void become_network_thread();

// Ends the process with a message naming the caller when called on any other thread. Never compiled
// out: a transfer's state touched from two threads fails later and far from the cause, while the
// check costs a thread-local read. The caller's place comes from the compiler's builtins, which
// both compilers of the build have (clang 14 with GCC 12's library has no std::source_location).
void check_network_thread(const char* function = __builtin_FUNCTION(), const char* file = __builtin_FILE(),
                          unsigned line = __builtin_LINE());

}  // namespace memoquill::http
