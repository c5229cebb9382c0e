// The diagnostic lines of one idle sync of many notes, in a process of its own whose standard error
// is a Unix socket, as the journal gives it to a program started from the desktop: cut at the bound
// when JOURNAL_STREAM names that socket, whole when it is unset or names another file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "notes/diagnostics.h"
#include "notes/service/debug_notation.h"
#include "service_fixture.h"
#include "support/standin/sample_notes.h"
#include "support/temp_dir.h"

extern char** environ;

namespace memoquill::test_support {
namespace {

namespace fs = std::filesystem;

std::string device_and_inode(int fd) {
  struct stat file;
  if (fstat(fd, &file) != 0) throw std::runtime_error("fstat failed");
  return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
}

class JournalLinesTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kLine4 = "fetch_notes_impl: API 响应: ";

  void SetUp() override {
    nlohmann::json notes = generated_notes(2000, 20);
    body_ = notes_answer(notes);
    standin_.answer_notes(json_reply(body_));
    fs::path config = temp_.path() / "config" / "com.zel.memoquill";
    fs::create_directories(config);
    std::ofstream(config / "config.json")
        << R"({"pairing_code":"AB12CD","notes_dir":")" << (temp_.path() / "笔记").string() << "\"}";
    std::ofstream ids(config / "synced_notes.txt");
    for (const auto& note : notes) ids << note["id"].get<std::string>() << "\n";
  }

  std::string whole_line4() const {
    return std::string(kLine4) + service::debug_notation(nlohmann::json::parse(body_));
  }
  fs::path settings_file() const { return temp_.path() / "config" / "com.zel.memoquill" / "config.json"; }

  enum class Stream { unset, this_socket, other_file };

  // Runs one sync with standard error on a fresh socket and answers everything written there.
  std::string sync_once(Stream stream) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      std::string_view text = *entry;
      if (!text.starts_with("JOURNAL_STREAM=") && !text.starts_with("XDG_CONFIG_HOME="))
        env.emplace_back(text);
    }
    env.push_back("XDG_CONFIG_HOME=" + (temp_.path() / "config").string());
    if (stream == Stream::this_socket) env.push_back("JOURNAL_STREAM=" + device_and_inode(ends[1]));
    if (stream == Stream::other_file) {
      int other = open(settings_file().c_str(), O_RDONLY | O_CLOEXEC);
      env.push_back("JOURNAL_STREAM=" + device_and_inode(other));
      close(other);
    }
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string origin = standin_.origin();
    char* argv[] = {const_cast<char*>(MEMOQUILL_SYNC_ONCE), origin.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, MEMOQUILL_SYNC_ONCE, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string written;
    if (spawned == 0) {
      char buffer[65536];
      for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        written.append(buffer, static_cast<size_t>(n));
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << written.substr(0, 2000);
    }
    close(ends[0]);
    EXPECT_EQ(spawned, 0);
    return written;
  }

 private:
  TempDir temp_;
  StandIn standin_;
  std::string body_;
};

TEST_F(JournalLinesTest, InTheJournalEveryLineIsCutAtTheBoundWithItsFullSize) {
  std::string whole = sync_once(Stream::unset);
  std::string journal = sync_once(Stream::this_socket);
  std::vector<std::string> whole_lines = lines_of(whole), journal_lines = lines_of(journal);

  // The same lines in the same order; a long one cut, its start kept.
  ASSERT_EQ(journal_lines.size(), whole_lines.size()) << journal.substr(0, 2000);
  for (size_t i = 0; i < whole_lines.size(); ++i) {
    const std::string& line = whole_lines[i];
    std::string expected = bounded_line(line, line.size(), kJournalLineBytes);
    // Compared without printing them: a line of the answer is megabytes long.
    EXPECT_TRUE(journal_lines[i] + "\n" == expected)
        << "line " << i << ": " << journal_lines[i].substr(0, 200);
    EXPECT_LE(journal_lines[i].size(), kJournalLineBytes) << "line " << i;
  }

  // The answer's line: as long as the answer, whole elsewhere, cut at a character in the journal.
  std::string line4 = whole_line4();
  ASSERT_GT(line4.size(), 3'000'000u);
  auto found = std::find_if(journal_lines.begin(), journal_lines.end(),
                            [](const std::string& line) { return line.starts_with(kLine4); });
  ASSERT_NE(found, journal_lines.end());
  std::string marker = "… [cut from " + std::to_string(line4.size()) + " bytes]";
  ASSERT_TRUE(found->ends_with(marker))
      << found->substr(found->size() - std::min<size_t>(found->size(), 100));
  std::string head = found->substr(0, found->size() - marker.size());
  EXPECT_TRUE(line4.starts_with(head)) << head.substr(0, 200);
  EXPECT_GE(head.size(), kJournalLineBytes - marker.size() - 3);
  EXPECT_TRUE(simdjson::validate_utf8(head.data(), head.size()));
  EXPECT_NE(std::find(whole_lines.begin(), whole_lines.end(), line4), whole_lines.end());

  // A poll with nothing new, whatever the account's size.
  EXPECT_LE(journal.size(), 8192u);
}

TEST_F(JournalLinesTest, AJournalStreamOfAnotherFileChangesNothing) {
  std::string whole = sync_once(Stream::unset);
  EXPECT_NE(whole.find(whole_line4() + "\n"), std::string::npos);
  std::string other = sync_once(Stream::other_file);
  EXPECT_TRUE(other == whole) << other.size() << " bytes, not " << whole.size();
}

}  // namespace
}  // namespace memoquill::test_support
