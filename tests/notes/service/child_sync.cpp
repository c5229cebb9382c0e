/*
 * Runs one sync in a child process spawned from MEMOQUILL_SYNC_ONCE, passing the origin and the
 * config folder as arguments and sending its stdout and stderr into one pipe. A drain thread
 * appends everything read to `output_` under `mutex_`. The first time the marker line shows up,
 * the thread records the instant and signals `changed_`, and at end of input it sets `ended_`.
 * `wait_for_writing` blocks on those flags, and `writing_in` looks at the child's open files
 * through /proc. `wait` reaps the child and joins the thread, and the destructor kills and reaps a
 * child that is still running.
 */
#include "child_sync.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace memoquill::test_support {

namespace {

// The line with which the writing begins: the notes are known, nothing is written yet.
constexpr std::string_view kWritingBegins = "save_notes_to_local: 有 ";

// This is the text before the first '=', or the whole entry when it has no '='.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> with_file_faults(std::vector<std::string> settings) {
  settings.push_back(std::string("LD_PRELOAD=") + MEMOQUILL_FILE_FAULT_SHIM);
  // The shim comes before the sanitizers' runtime in the list of libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options that are already set are kept and the new one is appended, so "a=1" becomes
  // "a=1:verify_asan_link_order=0".
  settings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                     "verify_asan_link_order=0");
  return settings;
}

ChildSync::ChildSync(const std::filesystem::path& config_dir, const std::string& origin,
                     const std::vector<std::string>& environment) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams share the write end, and the child closes the read end, so only the parent
  // reads.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = MEMOQUILL_SYNC_ONCE, where = origin, config = config_dir.string();
  char* argv[] = {program.data(), where.data(), config.data(), nullptr};
  std::vector<std::string> added = environment;
  std::vector<char*> envp;
  // An inherited entry whose name matches an added setting is dropped, so each added value is the
  // only one under its name.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string& setting : added) replaced = replaced || name_of(setting) == name_of(*entry);
    if (!replaced) envp.push_back(*entry);
  }
  for (std::string& entry : added) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    throw std::runtime_error("posix_spawn");
  }
  drain_ = std::thread([this, fd = fds[0]] { drain(fd); });
}

ChildSync::~ChildSync() {
  // Killing and reaping a child that is still running keeps it from outliving the test before the
  // drain thread is joined.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (drain_.joinable()) drain_.join();
}

bool ChildSync::wait_for_writing(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The wait ends on the marker, on end of output or on the limit. Only the marker makes it return
  // true.
  changed_.wait_for(lock, limit, [&] { return writing_began_ || ended_; });
  return writing_began_;
}

ChildSync::Clock::time_point ChildSync::writing_began_at() {
  std::lock_guard lock(mutex_);
  return writing_began_at_;
}

bool ChildSync::writing_in(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
  // A folder that cannot be listed yields no entries, so the answer is false.
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (error || !target.starts_with(folder.string() + "/")) continue;
    std::string_view name = std::string_view(target).substr(folder.string().size() + 1);
    // An unnamed file shows as "#inode (deleted)".
    if (name.starts_with(".memoquill-") || (name.starts_with("#") && name.ends_with(" (deleted)")))
      return true;
  }
  return false;
}

void ChildSync::kill_now() { ::kill(pid_, SIGKILL); }

int ChildSync::wait() {
  int status = 0;
  // The wait is retried only when interrupted. Setting `pid_` to -1 afterwards stops the
  // destructor from killing or waiting again.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (drain_.joinable()) drain_.join();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ChildSync::output() {
  std::lock_guard lock(mutex_);
  return output_;
}

void ChildSync::drain(int fd) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::lock_guard lock(mutex_);
    // The search starts one marker length before the old end, so a marker split across two reads
    // is still found without scanning the whole output again.
    std::size_t from = output_.size() >= kWritingBegins.size() ? output_.size() - kWritingBegins.size() : 0;
    output_.append(buffer, static_cast<std::size_t>(got));
    if (!writing_began_ && output_.find(kWritingBegins, from) != std::string::npos) {
      writing_began_ = true;
      writing_began_at_ = Clock::now();
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  // This is set after the pipe closes, so callers waiting for the marker wake up even when it
  // never came.
  ended_ = true;
  changed_.notify_all();
}

}  // namespace memoquill::test_support
