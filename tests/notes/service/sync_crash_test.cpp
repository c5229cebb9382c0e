// Syncs in processes of their own (memoquill_sync_once) against the stand-in. A sync killed with
// SIGKILL at instants spread over its writing, each time followed by a normal sync: afterwards
// every note of the answer stands exactly once in its book's file, every id is recorded, and no
// temporary file is left. Two syncs started at once on one configuration folder (two windows):
// each note stands once.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "child_sync.h"
#include "notes/note_files.h"
#include "notes/synced_ids.h"
#include "support/standin/sample_notes.h"
#include "support/standin/standin.h"
#include "support/temp_dir.h"

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// The program's own temporary files in a folder.
std::size_t temporaries_in(const fs::path& folder) {
  std::size_t found = 0;
  for (const std::string& name : folder_entries(folder))
    found += name.starts_with(".memoquill-") && name.ends_with(".tmp");
  return found;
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
  // Added to the environment of every child sync.
  std::vector<std::string> environment;
  fs::path work() const { return temp.path() / "work"; }
  fs::path config_dir() const { return work() / "config"; }
  fs::path notes_dir() const { return work() / "笔记"; }
  fs::path start() const { return temp.path() / "start"; }

  std::size_t temporaries_left() const { return temporaries_in(notes_dir()) + temporaries_in(config_dir()); }

  int sync_to_the_end() {
    ChildSync child(config_dir(), standin.origin(), environment);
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

  // Kills syncs at instants spread over their writing, each round from the same start, and
  // finishes each round with a sync that runs to its end.
  void kill_and_finish(int total) {
    nlohmann::json old_notes = unique_notes(kOldNotes, kBooks, "old");
    make_start(old_notes);
    nlohmann::json all = old_notes;
    for (auto& note : unique_notes(kNewNotes, kBooks, "new")) all.push_back(note);
    standin.answer_notes(json_reply(notes_answer(all)));

    // How long the writing lasts when nothing cuts it short.
    back_to_start();
    Clock::duration writing{};
    {
      ChildSync child(config_dir(), standin.origin(), environment);
      ASSERT_TRUE(child.wait_for_writing(std::chrono::seconds(60))) << child.output();
      ASSERT_EQ(child.wait(), 0) << child.output();
      writing = Clock::now() - child.writing_began_at();
    }

    int kills = 0, inside = 0, after = 0, replacing = 0;
    std::size_t lost = 0, doubled = 0, left_by_kills = 0, left_after = 0;
    for (int round = 0; round < total; ++round) {
      back_to_start();
      // Spread over the writing and a little past it; every third round the next sync is killed too.
      auto at = std::chrono::duration_cast<Clock::duration>(writing * 1.1 * (round + 0.5) / total);
      for (int kill = 0; kill < (round % 3 == 2 ? 2 : 1); ++kill) {
        ChildSync child(config_dir(), standin.origin(), environment);
        if (child.wait_for_writing(std::chrono::seconds(60))) {
          std::this_thread::sleep_until(child.writing_began_at() + (kill == 0 ? at : writing - at));
          replacing += child.writing_in(notes_dir()) || child.writing_in(config_dir());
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
      left_by_kills += temporaries_left();
      ASSERT_EQ(sync_to_the_end(), 0);
      Count found = count(all);
      EXPECT_EQ(found.lost, 0u) << "round " << round;
      EXPECT_EQ(found.doubled, 0u) << "round " << round;
      EXPECT_EQ(found.unrecorded, 0u) << "round " << round;
      EXPECT_FALSE(fs::exists(config_dir() / "pending_notes.json")) << "round " << round;
      EXPECT_EQ(temporaries_left(), 0u) << "round " << round;
      lost += found.lost;
      doubled += found.doubled;
      left_after += temporaries_left();
    }
    std::cout << "rounds: " << total << ", kills: " << kills << " (writing lasts "
              << std::chrono::duration_cast<std::chrono::milliseconds>(writing).count()
              << " ms), inside the writing: " << inside << ", after it: " << after
              << ", during a replacement: " << replacing << ", notes lost: " << lost
              << ", doubled: " << doubled << ", temporaries left by the kills: " << left_by_kills
              << ", after the next sync: " << left_after << '\n';
  }
};

TEST_F(SyncCrashTest, AKilledSyncIsFinishedByTheNextWithEveryNoteOnceAndEveryIdRecorded) {
  kill_and_finish(rounds());
}

// Where the folder takes no unnamed files, a kill leaves the named temporary, and the next write
// into that folder removes it.
TEST_F(SyncCrashTest, WithoutUnnamedFilesTheTemporariesOfKilledSyncsAreRemoved) {
  environment = with_file_faults({"MEMOQUILL_NO_TMPFILE=1"});
  kill_and_finish(std::max(rounds() / 3, 3));
}

// Two windows on one configuration folder, each syncing the same new notes at the same moment.
TEST_F(SyncCrashTest, TwoProcessesSyncingAtOnceWriteEachNoteOnce) {
  constexpr int kRounds = 4;
  nlohmann::json notes = unique_notes(1500, 40, "n");
  fs::create_directories(config_dir());
  write_file(config_dir() / "config.json",
             nlohmann::json{{"pairing_code", "AB12CD"}, {"notes_dir", notes_dir().string()}}.dump(2));
  fs::copy(work(), start(), fs::copy_options::recursive);
  standin.answer_notes(json_reply(notes_answer(notes)));

  std::size_t doubled = 0, lost = 0, unrecorded = 0;
  for (int round = 0; round < kRounds; ++round) {
    back_to_start();
    {
      ChildSync first(config_dir(), standin.origin()), second(config_dir(), standin.origin());
      EXPECT_EQ(first.wait(), 0) << first.output();
      EXPECT_EQ(second.wait(), 0) << second.output();
    }
    Count found = count(notes);
    EXPECT_EQ(found.doubled, 0u) << "round " << round;
    EXPECT_EQ(found.lost, 0u) << "round " << round;
    EXPECT_EQ(found.unrecorded, 0u) << "round " << round;
    doubled += found.doubled;
    lost += found.lost;
    unrecorded += found.unrecorded;
  }
  std::cout << "rounds: " << kRounds << ", notes doubled: " << doubled << ", lost: " << lost
            << ", unrecorded: " << unrecorded << '\n';
}

}  // namespace
}  // namespace memoquill::test_support
