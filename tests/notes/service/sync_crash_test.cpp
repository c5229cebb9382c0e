// A sync killed with SIGKILL at instants spread over its writing, each time followed by a normal
// sync: afterwards every note of the answer stands exactly once in its book's file, and every id
// is recorded. The sync runs in a process of its own (memoquill_sync_once) against the stand-in.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "notes/note_files.h"
#include "notes/synced_ids.h"
#include "support/standin/sample_notes.h"
#include "support/standin/standin.h"
#include "support/temp_dir.h"

extern char** environ;

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The line with which the writing begins: the notes are known, nothing is written yet.
constexpr std::string_view kWritingBegins = "save_notes_to_local: 有 ";

// The child sync, its standard output and error drained on a thread of its own (so that it never
// waits for a full pipe), and the instant at which it said that the writing begins.
class ChildSync {
 public:
  ChildSync(const fs::path& config_dir, const std::string& origin) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = MEMOQUILL_SYNC_ONCE, where = origin, config = config_dir.string();
    char* argv[] = {program.data(), where.data(), config.data(), nullptr};
    int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      throw std::runtime_error("posix_spawn");
    }
    drain_ = std::thread([this, fd = fds[0]] { drain(fd); });
  }
  ~ChildSync() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (drain_.joinable()) drain_.join();
  }

  // True once the writing began; false when the child ended first or after `limit`.
  bool wait_for_writing(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return writing_began_ || ended_; });
    return writing_began_;
  }
  Clock::time_point writing_began_at() {
    std::lock_guard lock(mutex_);
    return writing_began_at_;
  }
  void kill_now() { ::kill(pid_, SIGKILL); }
  // The exit status (-1 when killed by a signal).
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (drain_.joinable()) drain_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }

 private:
  void drain(int fd) {
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      std::lock_guard lock(mutex_);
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
    ended_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  std::thread drain_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool writing_began_ = false, ended_ = false;
  Clock::time_point writing_began_at_;
};

nlohmann::json unique_notes(std::size_t count, std::size_t books, const std::string& prefix) {
  nlohmann::json notes = generated_notes(count, books, prefix);
  for (auto& note : notes)
    note["content"] = note["id"].get<std::string>() + " " + note["content"].get<std::string>();
  return notes;
}

// The bodies of a note file's blocks, and how often each stands there.
std::map<std::string, int> bodies_in(const std::string& text) {
  std::map<std::string, int> bodies;
  const std::string separator = "\n---\n日期: ";
  for (std::size_t at = text.find(separator); at != std::string::npos;) {
    std::size_t body = text.find("\n\n", at + separator.size()) + 2;
    std::size_t next = text.find(separator, body);
    std::size_t end = (next == std::string::npos ? text.size() : next) - 1;  // the block's final line feed
    ++bodies[text.substr(body, end - body)];
    at = next;
  }
  return bodies;
}

int rounds() {
  const char* asked = std::getenv("MEMOQUILL_CRASH_ROUNDS");
  return asked != nullptr ? std::atoi(asked) : 30;
}

class SyncCrashTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kBooks = 25, kOldNotes = 50, kNewNotes = 500;

  TempDir temp;
  StandIn standin;
  fs::path work() const { return temp.path() / "work"; }
  fs::path config_dir() const { return work() / "config"; }
  fs::path notes_dir() const { return work() / "笔记"; }
  fs::path start() const { return temp.path() / "start"; }

  int sync_to_the_end() {
    ChildSync child(config_dir(), standin.origin());
    int status = child.wait();
    EXPECT_EQ(status, 0) << child.output();
    return status;
  }

  // The folders as a sync finds them: the old notes written and recorded.
  void make_start(const nlohmann::json& old_notes) {
    fs::create_directories(config_dir());
    write_file(config_dir() / "config.json",
               nlohmann::json{{"pairing_code", "AB12CD"}, {"notes_dir", notes_dir().string()}}.dump(2));
    standin.answer_notes(json_reply(notes_answer(old_notes)));
    ASSERT_EQ(sync_to_the_end(), 0);
    fs::copy(work(), start(), fs::copy_options::recursive);
  }
  void back_to_start() {
    fs::remove_all(work());
    fs::copy(start(), work(), fs::copy_options::recursive);
  }
  bool notes_changed_since_start() const {
    for (const auto& entry : fs::directory_iterator(notes_dir())) {
      fs::path before = start() / "笔记" / entry.path().filename();
      if (!fs::exists(before) || read_file(before) != read_file(entry.path())) return true;
    }
    return false;
  }

  struct Count {
    std::size_t lost = 0, doubled = 0, unrecorded = 0;
  };
  Count count(const nlohmann::json& notes) const {
    std::map<fs::path, std::map<std::string, int>> files;
    Count found;
    SyncedIds recorded;
    collect_synced_ids(read_file(config_dir() / "synced_notes.txt"), recorded);
    for (const auto& note : notes) {
      fs::path path = notes_dir() / (sanitize_file_name(note["book_name"].get<std::string>()) + ".md");
      if (!files.contains(path))
        files[path] = fs::exists(path) ? bodies_in(read_file(path)) : std::map<std::string, int>{};
      int times = files[path][note["content"].get<std::string>()];
      found.lost += times == 0;
      found.doubled += times > 1;
      found.unrecorded += !recorded.contains(note["id"].get<std::string>());
    }
    return found;
  }
};

TEST_F(SyncCrashTest, AKilledSyncIsFinishedByTheNextWithEveryNoteOnceAndEveryIdRecorded) {
  nlohmann::json old_notes = unique_notes(kOldNotes, kBooks, "old");
  make_start(old_notes);
  nlohmann::json all = old_notes;
  for (auto& note : unique_notes(kNewNotes, kBooks, "new")) all.push_back(note);
  standin.answer_notes(json_reply(notes_answer(all)));

  // How long the writing lasts when nothing cuts it short.
  back_to_start();
  Clock::duration writing{};
  {
    ChildSync child(config_dir(), standin.origin());
    ASSERT_TRUE(child.wait_for_writing(std::chrono::seconds(60))) << child.output();
    ASSERT_EQ(child.wait(), 0) << child.output();
    writing = Clock::now() - child.writing_began_at();
  }

  const int total = rounds();
  int kills = 0, inside = 0, after = 0;
  std::size_t lost = 0, doubled = 0;
  for (int round = 0; round < total; ++round) {
    back_to_start();
    // Spread over the writing and a little past it; every third round the next sync is killed too.
    auto at = std::chrono::duration_cast<Clock::duration>(writing * 1.1 * (round + 0.5) / total);
    for (int kill = 0; kill < (round % 3 == 2 ? 2 : 1); ++kill) {
      ChildSync child(config_dir(), standin.origin());
      if (child.wait_for_writing(std::chrono::seconds(60))) {
        std::this_thread::sleep_until(child.writing_began_at() + (kill == 0 ? at : writing - at));
        child.kill_now();
        ++kills;
      }
      child.wait();
      if (kill > 0) continue;
      if (count(all).unrecorded == 0) {
        ++after;
      } else if (notes_changed_since_start() || fs::exists(config_dir() / "pending_notes.json")) {
        ++inside;
      }
    }
    ASSERT_EQ(sync_to_the_end(), 0);
    Count found = count(all);
    EXPECT_EQ(found.lost, 0u) << "round " << round;
    EXPECT_EQ(found.doubled, 0u) << "round " << round;
    EXPECT_EQ(found.unrecorded, 0u) << "round " << round;
    EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json")) << "round " << round;
    lost += found.lost;
    doubled += found.doubled;
  }
  std::cout << "rounds: " << total << ", kills: " << kills << " (writing lasts "
            << std::chrono::duration_cast<std::chrono::milliseconds>(writing).count()
            << " ms), inside the writing: " << inside << ", after it: " << after << ", notes lost: " << lost
            << ", doubled: " << doubled << '\n';
}

}  // namespace
}  // namespace memoquill::test_support
