// The synced-id store and the note files at the sizes of a long-used account.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "notes/note_files.h"
#include "notes/synced_ids.h"
#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill {
namespace {

namespace fs = std::filesystem;

std::string note_id(int i) { return "6f1c2a7e-" + std::to_string(1000000 + i) + "-note"; }

Note make_note(int i, int books) {
  return Note{note_id(i), "书名 " + std::to_string(i % books),
              "摘录的文字，第 " + std::to_string(i) + " 条。" + std::string(200, 'x'),
              "2024-01-15T08:30:45.123Z", "2024-01-15T08:31:00Z"};
}

// A synced_notes.txt of 100,000 ids in a real configuration folder.
struct StoredIds {
  test_support::TempDir temp;
  test_support::TestAppHandle app{temp.path()};
  SyncedIds ids;
  StoredIds() {
    for (int i = 0; i < 100000; ++i) ids.insert(note_id(i));
    if (!save_synced_ids(app, ids)) std::abort();
  }
};

void BM_LoadSyncedIds100k(benchmark::State& state) {
  StoredIds stored;
  for (auto _ : state) {
    auto ids = load_synced_ids(stored.app);
    if (!ids || ids->size() != 100000) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_LoadSyncedIds100k)->Unit(benchmark::kMillisecond)->Repetitions(5);

// An answer of 50,000 notes of which the last 10,000 are new.
void BM_Filter50kNotes(benchmark::State& state) {
  StoredIds stored;
  std::vector<Note> answer;
  for (int i = 60000; i < 110000; ++i) answer.push_back(make_note(i, 50));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Note> notes = answer;
    state.ResumeTiming();
    auto kept = filter_unsynced_notes(std::move(notes), stored.ids);
    if (kept.size() != 10000) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_Filter50kNotes)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Standard error goes to /dev/null while it lives (the save writes two lines a note).
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(STDERR_FILENO)) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~QuietStderr() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// 2,000 new notes over 50 books whose files already hold 1 MB each.
void BM_Save2000NotesInto50Files(benchmark::State& state) {
  test_support::TempDir temp;
  const fs::path folder = temp.path() / "notes";
  fs::create_directories(folder);
  std::vector<Note> answer;
  for (int i = 0; i < 2000; ++i) answer.push_back(make_note(i, 50));
  const std::string one_megabyte(1 << 20, 'm');
  QuietStderr quiet;
  for (auto _ : state) {
    state.PauseTiming();
    for (int book = 0; book < 50; ++book) {
      test_support::write_file(folder / (sanitize_file_name("书名 " + std::to_string(book)) + ".md"),
                               one_megabyte);
    }
    std::vector<Note> notes = answer;
    state.ResumeTiming();
    auto saved = save_notes_to_local(std::move(notes), folder.string(), {});
    if (saved.failure || saved.ids.size() != 2000) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_Save2000NotesInto50Files)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->UseRealTime();

}  // namespace
}  // namespace memoquill

BENCHMARK_MAIN();
