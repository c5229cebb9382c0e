#pragma once
// A real application handle for tests: the configuration folder is a real folder, the folder
// dialog answers from a script, and tasks run on real threads that a test can wait for.

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/app_handle.h"
#include "support/temp_dir.h"

namespace memoquill::test_support {

// $XDG_CONFIG_HOME (or ~/.config) joined with the application identifier, as the shell resolves it.
std::filesystem::path xdg_app_config_dir();

class TestAppHandle : public shell::AppHandle {
 public:
  // The configuration folder is xdg_app_config_dir() at the time of each call.
  TestAppHandle() = default;
  explicit TestAppHandle(std::filesystem::path config_dir) : config_dir_(std::move(config_dir)) {}
  ~TestAppHandle() override;

  memoquill::Result<std::filesystem::path> app_config_dir() const override;
  void pick_folder(shell::FolderDialogRequest request, shell::FolderPicked done) override;
  void spawn_task(std::function<void()> work) override;

  // From now on app_config_dir() fails with `text`.
  void fail_config_dir(std::string text);

  // The answer of the next folder dialog: a folder, or nothing (closed without a choice). With no
  // answer scripted, the dialog's callback is dropped without a call.
  void script_folder_answer(std::optional<std::filesystem::path> answer);
  std::vector<shell::FolderDialogRequest> folder_requests() const;

  // Waits for every task and dialog thread started so far (and those they start).
  void join_tasks();
  std::size_t tasks_started() const;

 private:
  std::thread take_thread();

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> config_dir_;
  std::optional<std::string> config_dir_error_;
  std::deque<std::optional<std::filesystem::path>> folder_answers_;
  std::vector<shell::FolderDialogRequest> folder_requests_;
  std::vector<std::thread> threads_;
  std::size_t tasks_started_ = 0;
};

// A ConfigHomeTest with an application handle that finds its configuration folder there, and the
// places of the settings file and of a notes folder (neither exists at the start).
class AppFilesTest : public ConfigHomeTest {
 protected:
  std::filesystem::path config_file() const { return config_dir() / "config.json"; }
  std::filesystem::path notes_dir() const { return temp().path() / "笔记"; }
  // Writes the settings file, creating its folder.
  void store_config(std::string_view text) const;

  std::shared_ptr<TestAppHandle> app = std::make_shared<TestAppHandle>();
};

}  // namespace memoquill::test_support
