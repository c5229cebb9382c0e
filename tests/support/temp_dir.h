#pragma once
// Real folders and files for tests.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace memoquill::test_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The names in a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// A test with its own XDG_CONFIG_HOME: the application configuration folder is
// temp().path()/"config"/"com.zel.memoquill" and does not exist at the start.
class ConfigHomeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const TempDir& temp() const { return temp_; }
  std::filesystem::path config_dir() const;

 private:
  TempDir temp_;
  std::string saved_config_home_;
  bool had_config_home_ = false;
};

// Collects what is written to standard error (file descriptor 2) while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Stops capturing (once) and answers everything captured.
  std::string finish();

 private:
  int saved_fd_ = -1;
  std::thread reader_;
  std::string captured_;
  bool finished_ = false;
};

// Makes every write that goes past `bytes` in any regular file of the process fail with EFBIG
// (also for root, unlike permissions) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long saved_soft_ = 0;
  void (*saved_handler_)(int) = nullptr;
};

}  // namespace memoquill::test_support
