/*
 * Gives tests disposable surroundings that undo themselves on destruction. TempDir makes a unique
 * folder with mkdtemp and removes it recursively. There are small whole-file read and write
 * helpers. ConfigHomeTest points XDG_CONFIG_HOME into that folder and restores it afterwards.
 * StderrCapture redirects descriptor 2 into a pipe that a reader thread drains, and FileSizeLimit
 * lowers the soft file-size limit while SIGXFSZ is ignored. Each guard saves the earlier value in
 * its constructor and puts it back in its destructor.
 */
#include "support/temp_dir.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace memoquill::test_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "memoquill-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer in place, so pattern holds the created folder's name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Every step takes an error_code, so the destructor never throws, even when the folder is
  // already gone.
  std::error_code ignored;
  // Folders a test made read-only must be writable again before they can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened gives an empty string rather than an exception.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator yields entries in no set order, so sorting makes comparisons stable; a
  // missing folder throws.
  std::sort(names.begin(), names.end());
  return names;
}

void ConfigHomeTest::SetUp() {
  if (const char* value = std::getenv("XDG_CONFIG_HOME")) {
    had_config_home_ = true;
    saved_config_home_ = value;
  }
  ::setenv("XDG_CONFIG_HOME", (temp_.path() / "config").c_str(), 1);
}

void ConfigHomeTest::TearDown() {
  if (had_config_home_) {
    ::setenv("XDG_CONFIG_HOME", saved_config_home_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

fs::path ConfigHomeTest::config_dir() const { return temp_.path() / "config" / "com.zel.memoquill"; }

StderrCapture::StderrCapture() {
  // A pipe, not a file, so that a file size limit of the test does not cut the capture short.
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  // Flushing first sends text buffered before the capture to the old stderr, not into the pipe.
  std::fflush(stderr);
  saved_fd_ = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);
  reader_ = std::thread([this, from = ends[0]] {
    char chunk[4096];
    // read returns 0 only once every write end is closed, which finish() causes; EINTR is retried
    // and any other error ends the capture.
    for (ssize_t got; (got = ::read(from, chunk, sizeof chunk)) != 0;) {
      if (got > 0)
        captured_.append(chunk, static_cast<std::size_t>(got));
      else if (errno != EINTR)
        break;
    }
    ::close(from);
  });
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish() {
  // A second call returns the same text without touching the descriptors again.
  if (finished_) return captured_;
  finished_ = true;
  std::fflush(stderr);
  ::dup2(saved_fd_, STDERR_FILENO);  // closes the last writing end of the pipe
  ::close(saved_fd_);
  reader_.join();
  return captured_;
}

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
  // Ignoring SIGXFSZ turns a write past the limit into an EFBIG failure instead of ending the
  // process.
  saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  saved_soft_ = limit.rlim_cur;
  // Only the soft limit changes and the hard limit stays, so the destructor can raise it back.
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = saved_soft_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, saved_handler_);
}

}  // namespace memoquill::test_support
