#pragma once
// One sync in a process of its own (memoquill_sync_once) against the stand-in, its standard output
// and error drained on a thread of its own (so that it never waits for a full pipe), and the
// instant at which it said that the writing begins.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace memoquill::test_support {

// The environment entries that preload the file fault shim (tests/support/file_fault_shim.c) with
// `settings` ("NAME=value") into a child, with what the sanitizers' runtime then needs.
std::vector<std::string> with_file_faults(std::vector<std::string> settings);

class ChildSync {
 public:
  using Clock = std::chrono::steady_clock;

  // `environment` entries ("NAME=value") are added to the test's own, in place of those of the same
  // name.
  ChildSync(const std::filesystem::path& config_dir, const std::string& origin,
            const std::vector<std::string>& environment = {});
  ~ChildSync();
  ChildSync(const ChildSync&) = delete;
  ChildSync& operator=(const ChildSync&) = delete;

  // True once the writing began; false when the child ended first or after `limit`.
  bool wait_for_writing(std::chrono::milliseconds limit);
  Clock::time_point writing_began_at();
  // True when the child has a file of its own open for writing in `folder`: a temporary, named or
  // not (a look at the moment; the child goes on meanwhile).
  bool writing_in(const std::filesystem::path& folder);
  void kill_now();
  // The exit status (-1 when killed by a signal).
  int wait();
  std::string output();

 private:
  void drain(int fd);

  pid_t pid_ = -1;
  std::thread drain_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool writing_began_ = false, ended_ = false;
  Clock::time_point writing_began_at_;
};

}  // namespace memoquill::test_support
