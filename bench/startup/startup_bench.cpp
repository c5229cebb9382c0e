// Startup of the memoquill program against the bare GTK + WebKitGTK window, in the same run:
// the time from exec until the page's own script has made its first call, and the resident memory
// of the UI process once started. Run it on a display (bench_startup runs it under Xvfb).
//   startup_bench <memoquill> <bare_window> [runs]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double startup_ms;
  double rss_mb;
};

double rss_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// Starts `program`, waits for a line of its standard error that begins with `marker`, lets it
// settle and measures it; the program is killed afterwards.
std::optional<Sample> measure(const std::string& program, const std::string& marker,
                              const std::string& config_home) {
  int err[2];
  if (pipe(err) != 0) return std::nullopt;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  close(err[1]);
  FILE* in = fdopen(err[0], "r");
  std::optional<Sample> sample;
  char line[4096];
  while (std::fgets(line, sizeof line, in)) {
    if (std::strncmp(line, marker.c_str(), marker.size()) == 0) {
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the page settles
      sample = Sample{ms, rss_mb(pid)};
      break;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fclose(in);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <memoquill> <bare_window> [runs]\n", argv[0]);
    return 2;
  }
  // A start varies by tens of milliseconds from one run to the next: the median needs many runs.
  int runs = argc > 3 ? std::atoi(argv[3]) : 21;
  auto config_home = std::filesystem::temp_directory_path() / ("memoquill-bench-" + std::to_string(getpid()));
  std::vector<double> app_ms, app_mb, bare_ms, bare_mb;
  for (int i = 0; i < runs; ++i) {
    // Alternate the two so that both see the same machine load and caches.
    std::filesystem::remove_all(config_home);
    auto app = measure(argv[1], "read_config:", config_home.string());
    auto bare = measure(argv[2], "first call", config_home.string());
    if (!app || !bare) {
      std::fprintf(stderr, "run %d: a program never made its first call\n", i);
      return 1;
    }
    app_ms.push_back(app->startup_ms);
    app_mb.push_back(app->rss_mb);
    bare_ms.push_back(bare->startup_ms);
    bare_mb.push_back(bare->rss_mb);
  }
  std::filesystem::remove_all(config_home);
  double a = median(app_ms), b = median(bare_ms), am = median(app_mb), bm = median(bare_mb);
  std::printf(
      "startup (exec -> first page call), median of %d: memoquill %.0f ms, bare %.0f ms, ratio %.2f (target "
      "<= 1.10)\n",
      runs, a, b, a / b);
  std::printf(
      "UI process RSS after start, median: memoquill %.1f MB, bare %.1f MB, difference %+.1f MB (target <= "
      "+15)\n",
      am, bm, am - bm);
  return 0;
}
