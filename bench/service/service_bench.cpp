// A sync through the real client against the stand-in on loopback, with real files:
//   IdleSync/N      every one of N notes (about 1.7 KB each) already written; the answer is read
//                   and filtered, nothing is written. Counter peak_extra_x = the worst peak of
//                   resident memory above the level before a sync, as a multiple of the body's
//                   size (the first sync of a size, whose buffers still grow, is the worst).
//   BareTransfer/N  the same answer's transfer by libcurl alone (one reused handle, so one
//                   connection), from the same stand-in, for comparison.
//   Transfer/N      the same answer's transfer alone, through the same client. Counter x_bare =
//                   its time as a multiple of BareTransfer's in the same run.
//   BareParse/N     simdjson's DOM parse of the same body with a reused parser, for comparison.
//   ReadAnswer/N    reading the same answer's text in memory (parse, debug line, notes), from a
//                   body buffer taken as the client takes one, with standard error on /dev/null.
//   IdleRead/N      the same, every note already recorded: the in-memory part of an idle sync.
//                   Both with counter x_bare = the time as a multiple of BareParse's.
//   NewNotesSync    1,000 new notes over 50 books whose files hold 1 MB each.
// Standard error is a Unix socket, drained and counted, while the benchmarks run (the diagnostic
// lines are written); with --journal, JOURNAL_STREAM names it, as for a program started from the
// desktop. Counter stderr_bytes = the bytes of diagnostic lines per sync.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "http/build_settings.h"
#include "http/http_client.h"
#include "notes/diagnostics.h"
#include "notes/service/notes_answer.h"
#include "notes/service/sync_notes.h"
#include "notes/synced_ids.h"
#include "support/standin/sample_notes.h"
#include "support/standin/standin.h"
#include "support/temp_dir.h"
#include "support/test_app_handle.h"

namespace memoquill {
namespace {

namespace fs = std::filesystem;
using test_support::StandIn;

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  return 0;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Standard error as a socket whose other end a thread of its own reads and counts.
class CountedStderr {
 public:
  explicit CountedStderr(bool as_journal) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) std::abort();
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(ends_[1], STDERR_FILENO);
    if (as_journal) {
      struct stat file;
      ::fstat(STDERR_FILENO, &file);
      setenv("JOURNAL_STREAM", (std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino)).c_str(), 1);
    } else {
      unsetenv("JOURNAL_STREAM");
    }
    reader_ = std::thread([this] {
      char buffer[1 << 16];
      for (ssize_t n; (n = ::read(ends_[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) read_ += static_cast<size_t>(n);
    });
  }
  ~CountedStderr() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(ends_[1]);
    reader_.join();
    ::close(ends_[0]);
  }
  // Everything read so far, once nothing written waits to be read (for a few milliseconds, so
  // that the reader has counted its last read).
  size_t bytes() {
    for (int quiet = 0; quiet < 5; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
      int unread = 0;
      ::ioctl(ends_[0], FIONREAD, &unread);
      quiet = unread == 0 ? quiet + 1 : 0;
    }
    return read_;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
  std::thread reader_;
  std::atomic<size_t> read_ = 0;
};

CountedStderr* counted_stderr = nullptr;

// Standard error on /dev/null for as long as it lives: the diagnostic lines are still written, by
// the same calls, but nothing reads them. Where the lines go is decided before (the journal or
// not, as the counted socket says).
class DiscardedStderr {
 public:
  DiscardedStderr() {
    lines_go_to_journal();
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) std::abort();
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~DiscardedStderr() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  DiscardedStderr(const DiscardedStderr&) = delete;
  DiscardedStderr& operator=(const DiscardedStderr&) = delete;

 private:
  int saved_ = ::dup(STDERR_FILENO);
};

// The mean time of an iteration of a comparison benchmark, by answer size, for the ratio of the
// benchmark measured against it; the comparison runs first.
std::map<int64_t, double> bare_parse_seconds, bare_transfer_seconds;

double seconds_per_iteration(const benchmark::State& state, std::chrono::steady_clock::time_point start) {
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / double(std::max<int64_t>(state.iterations(), 1));
}

void report_ratio(benchmark::State& state, std::chrono::steady_clock::time_point start,
                  const std::map<int64_t, double>& bare) {
  auto found = bare.find(state.range(0));
  if (found != bare.end()) state.counters["x_bare"] = seconds_per_iteration(state, start) / found->second;
}

std::string sample_answer(int64_t notes) {
  return test_support::notes_answer(test_support::generated_notes(static_cast<size_t>(notes), 50));
}

// A configuration folder, a notes folder and a stand-in that serves `notes`.
class SyncSetup {
 public:
  explicit SyncSetup(const nlohmann::json& notes) : body_(test_support::notes_answer(notes)) {
    setenv("XDG_CONFIG_HOME", (temp_.path() / "config").c_str(), 1);
    standin_.answer_notes(test_support::json_reply(body_));
    fs::create_directories(config_dir());
    std::ofstream(config_dir() / "config.json")
        << R"({"pairing_code":"AB12CD","notes_dir":")" << notes_dir().string() << "\"}";
  }
  fs::path config_dir() const { return temp_.path() / "config" / "com.zel.memoquill"; }
  fs::path notes_dir() const { return temp_.path() / "notes"; }
  const std::string& body() const { return body_; }

  void record_all(const nlohmann::json& notes) {
    std::ofstream ids(config_dir() / "synced_notes.txt");
    for (const auto& note : notes) ids << note["id"].get<std::string>() << "\n";
  }

  size_t sync() {
    std::promise<Result<std::vector<Note>>> answer;
    service::sync_notes(app_, service::Endpoint{standin_.origin(), &http::shared_http_client},
                        [&](Result<std::vector<Note>> notes) { answer.set_value(std::move(notes)); });
    auto written = answer.get_future().get();
    if (!written) throw std::runtime_error(written.error());
    return written->size();
  }

 private:
  test_support::TempDir temp_;
  std::string body_;
  StandIn standin_;
  std::shared_ptr<test_support::TestAppHandle> app_ = std::make_shared<test_support::TestAppHandle>();
};

void IdleSync(benchmark::State& state) {
  nlohmann::json notes = test_support::generated_notes(static_cast<size_t>(state.range(0)), 50);
  SyncSetup setup(notes);
  setup.record_all(notes);
  notes = nullptr;
  // The worst over every run of this size, the first (cold: buffers still growing) included.
  static std::map<int64_t, double> worst_by_size;
  double& worst_extra = worst_by_size[state.range(0)];
  size_t stderr_before = counted_stderr->bytes();
  for (auto _ : state) {
    long before = status_kib("VmRSS:");
    reset_peak_rss();
    if (setup.sync() != 0) state.SkipWithError("a note was written");
    worst_extra = std::max(worst_extra, double(status_kib("VmHWM:") - before) * 1024);
  }
  state.counters["body_MB"] = double(setup.body().size()) / 1e6;
  state.counters["peak_extra_x"] = worst_extra / double(setup.body().size());
  state.counters["stderr_bytes"] =
      double(counted_stderr->bytes() - stderr_before) / double(std::max<int64_t>(state.iterations(), 1));
}

// The answer's transfer alone, through the same client.
void Transfer(benchmark::State& state) {
  StandIn standin;
  std::string body = sample_answer(state.range(0));
  standin.answer_notes(test_support::json_reply(body));
  http::HttpClient* client = *http::shared_http_client();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::promise<http::Exchange> answer;
    http::Request request;
    request.url = standin.origin() + "/api/client/notes?pairing_code=AB12CD";
    client->send(request, [&](http::Exchange exchange) { answer.set_value(std::move(exchange)); });
    http::Exchange exchange = answer.get_future().get();
    if (exchange.failure || exchange.body.size() != body.size()) state.SkipWithError("transfer failed");
    http::recycle_body(std::move(exchange.body));
  }
  report_ratio(state, start, bare_transfer_seconds);
}

size_t append_to_string(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The same transfer by libcurl alone: one handle, kept, so that its connection is reused as the
// client's is; the body into one string that keeps its capacity.
void BareTransfer(benchmark::State& state) {
  StandIn standin;
  std::string body = sample_answer(state.range(0));
  standin.answer_notes(test_support::json_reply(body));
  std::string url = standin.origin() + "/api/client/notes?pairing_code=AB12CD";
  std::string ca_file(http::extra_ca_file());
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  std::string received;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append_to_string);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    received.clear();
    if (curl_easy_perform(easy) != CURLE_OK || received != body) state.SkipWithError("transfer failed");
  }
  bare_transfer_seconds[state.range(0)] = seconds_per_iteration(state, start);
  curl_easy_cleanup(easy);
}

void BareParse(benchmark::State& state) {
  std::string body = sample_answer(state.range(0));
  simdjson::padded_string padded(body);
  simdjson::dom::parser parser;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  bare_parse_seconds[state.range(0)] = seconds_per_iteration(state, start);
}

// Reading the answer's text in memory: parse, debug line, success test, notes; with `skip`, as a
// sync does, leaving out the notes already recorded. What is measured is the client's work: the
// body is copied into the buffer that the client would receive it in (the one handed back by the
// last read, so nothing is mapped or unmapped), and the debug line, as long as the answer, goes
// to a standard error that costs nothing to write to.
void read_answer(benchmark::State& state, const service::SkipNote& skip, size_t expected) {
  std::string body = sample_answer(state.range(0));
  DiscardedStderr discarded;
  std::chrono::steady_clock::duration reading{};  // the copies made between reads left out
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = http::body_buffer(body.size() + http::kBodyPadding);
    text.assign(body);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    auto read = service::read_notes_answer(std::move(text), skip);
    reading += std::chrono::steady_clock::now() - start;
    if (!read || read->notes.size() != expected) state.SkipWithError("read failed");
  }
  report_ratio(state, std::chrono::steady_clock::now() - reading, bare_parse_seconds);
}

void ReadAnswer(benchmark::State& state) { read_answer(state, nullptr, static_cast<size_t>(state.range(0))); }

void IdleRead(benchmark::State& state) {
  SyncedIds recorded;
  for (const auto& note : test_support::generated_notes(static_cast<size_t>(state.range(0)), 50))
    recorded.insert(note["id"].get<std::string>());
  std::string key;
  read_answer(
      state, [&](std::string_view id) { return recorded.contains(key.assign(id)); }, 0);
}

void NewNotesSync(benchmark::State& state) {
  nlohmann::json notes = test_support::generated_notes(1000, 50, "new");
  SyncSetup setup(notes);
  std::string megabyte(1 << 20, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(setup.config_dir() / "synced_notes.txt");
    fs::create_directories(setup.notes_dir());
    for (int book = 0; book < 50; ++book)
      std::ofstream(setup.notes_dir() / ("测试书籍 " + std::to_string(book) + ".md")) << megabyte;
    state.ResumeTiming();
    if (setup.sync() != 1000) state.SkipWithError("not every note was written");
  }
}

// The three answer sizes; real time, since the work runs on the client's and the stand-in's threads.
void answer_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
}

BENCHMARK(IdleSync)->Apply(answer_sizes);
// Each comparison before what is measured against it.
BENCHMARK(BareTransfer)->Apply(answer_sizes);
BENCHMARK(Transfer)->Apply(answer_sizes);
BENCHMARK(BareParse)->Apply(answer_sizes);
BENCHMARK(ReadAnswer)->Apply(answer_sizes);
BENCHMARK(IdleRead)->Apply(answer_sizes);
BENCHMARK(NewNotesSync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The library's CSV reporter takes its columns from the first benchmark it reports and stops the
// run at a counter it has not seen; these benchmarks report different counters. This one keeps
// every row and hands all of them over at the end: one column per counter of any benchmark, empty
// in the rows of the benchmarks without it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class WholeCsvReporter final : public benchmark::CSVReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    runs_.insert(runs_.end(), runs.begin(), runs.end());
  }
  void Finalize() override {
    if (!runs_.empty()) CSVReporter::ReportRuns(runs_);
  }

 private:
  std::vector<Run> runs_;
};
#pragma GCC diagnostic pop

// The value of the library's flag --benchmark_<name> as the library reads it: the last one given,
// else its variable BENCHMARK_<NAME>, else `fallback`.
std::string library_flag(int argc, char** argv, const std::string& name, const char* fallback) {
  const std::string flag = "--benchmark_" + name + "=";
  std::string variable = "BENCHMARK_" + name;
  std::ranges::transform(variable, variable.begin(), [](unsigned char c) { return std::toupper(c); });
  const char* from_environment = std::getenv(variable.c_str());
  std::string value = from_environment ? from_environment : fallback;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with(flag)) value = argv[i] + flag.size();
  return value;
}

}  // namespace
}  // namespace memoquill

int main(int argc, char** argv) {
  // Read before Initialize, which takes the library's flags out of argv.
  using memoquill::library_flag;
  bool csv_display = library_flag(argc, argv, "format", "console") == "csv";
  bool csv_file =
      !library_flag(argc, argv, "out", "").empty() && library_flag(argc, argv, "out_format", "json") == "csv";
  benchmark::Initialize(&argc, argv);
  bool as_journal = argc > 1 && std::strcmp(argv[1], "--journal") == 0;
  {
    // Before the first diagnostic line, which decides where the lines go. The report goes to
    // standard output.
    memoquill::CountedStderr counted(as_journal);
    memoquill::counted_stderr = &counted;
    // The library makes the other reporters (null: its own for the format asked for).
    memoquill::WholeCsvReporter display_csv, file_csv;
    benchmark::RunSpecifiedBenchmarks(csv_display ? &display_csv : nullptr, csv_file ? &file_csv : nullptr);
    memoquill::counted_stderr = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
