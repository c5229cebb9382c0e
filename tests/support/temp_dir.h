#pragma once
// Real folders and files for tests.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace memoquill::testing {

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
  std::FILE* file_ = nullptr;
  std::string captured_;
};

}  // namespace memoquill::testing
