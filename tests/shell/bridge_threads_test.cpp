// The command bridge under a day of polling: thousands of task calls answered from worker threads
// while the main loop idles, long calls beside short ones, calls dropped unanswered, calls answered
// after the window closed and while the application shuts down. Every WebKit and JavaScriptCore
// object must be released on the main thread (every build checks it), and every call is settled
// once with its own answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/main_thread_ref.h"
#include "window_harness.h"

namespace shell::testing {
namespace {

using namespace std::chrono_literals;

// Answers a call later from a thread of its own, as the network thread does when a request ends:
// the answer is handed to a task, which settles the call.
class LateAnswers {
 public:
  ~LateAnswers() { join(); }

  void after(std::chrono::milliseconds delay, std::shared_ptr<Invoke> call) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, delay, call = std::move(call)]() mutable {
      {
        std::unique_lock wait(mutex_);
        if (wake_.wait_for(wait, delay, [this] { return stopping_; })) return;  // dropped unanswered
      }
      auto app = call->app;
      app->spawn_task([call = std::move(call)] { call->responder->resolve(call->args_json); });
    });
  }

  // Ends the waits early: their calls are dropped unanswered on these threads.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Runs what the threads handed to the main loop after the application has gone.
void run_posted_work() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

int number_argument(const Invoke& call, const char* key) {
  return Json::parse(call.args_json).at(key).get<int>();
}

std::map<std::string, std::string> polling_page(int lanes, int calls_per_lane, int long_calls) {
  const std::string script = R"(
const S = window.__QUILLSHELL__;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const LANES = )" + std::to_string(lanes) +
                             R"(, PER_LANE = )" + std::to_string(calls_per_lane) + R"(, LONG = )" +
                             std::to_string(long_calls) + R"(;
const answers = new Map();
const wrong = [];
const record = (id, outcome) => {
  if (answers.has(id)) wrong.push('twice: ' + id);
  answers.set(id, outcome);
};
// One poller: each call waits for its answer, then a pause; now and then a pause long enough for
// WebKit to let its script context go while calls are still out.
const lane = async (l) => {
  for (let i = 0; i < PER_LANE; ++i) {
    const id = 'c' + (l * PER_LANE + i);
    const kind = i % 11 === 5 ? 'poll_drop' : i % 13 === 7 ? 'poll_slow' : 'poll';
    try {
      const answer = await S.core.invoke(kind, { id, ms: i % 4 });
      record(id, answer.id === id && kind !== 'poll_drop' ? 'ok' : 'wrong answer ' + JSON.stringify(answer));
    } catch (e) {
      record(id, kind === 'poll_drop' && e === 'command poll_drop ended without an answer' ? 'dropped' : 'error ' + e);
    }
    await sleep(i % 50 === 49 ? 1500 : i % 9);
  }
};
const longCalls = [...Array(LONG).keys()].map(async (n) => {
  const id = 'long' + n;
  try {
    const answer = await S.core.invoke('poll_long', { id, ms: 20000 + 1000 * n });
    record(id, answer.id === id ? 'ok' : 'wrong answer');
  } catch (e) {
    record(id, 'error ' + e);
  }
});
await Promise.all([...Array(LANES).keys()].map(lane));
await Promise.all(longCalls);
const counts = {};
for (const outcome of answers.values()) counts[outcome] = (counts[outcome] || 0) + 1;
// Left for after the window has closed and for the shutdown; nobody reads their answers.
for (let n = 0; n < 8; ++n) S.core.invoke('poll_late', { id: 'late' + n, ms: 300 + 100 * n }).catch(() => {});
for (let n = 0; n < 8; ++n) S.core.invoke('poll_slow', { id: 'shutdown' + n, ms: 0 }).catch(() => {});
for (let n = 0; n < 4; ++n) S.core.invoke('poll_late', { id: 'never' + n, ms: 600000 }).catch(() => {});
return { settled: answers.size, counts, wrong, seconds: performance.now() / 1000 };
)";
  return {
      {"/index.html",
       "<!doctype html><html><head><meta charset=utf-8><title>t</title>"
       "<script type=module crossorigin src=/assets/app.js></script></head><body></body></html>"},
      {"/assets/app.js", "(async () => {\n" + script +
                             "\n})().then((r) => window.__QUILLSHELL__.core.invoke('report', r), (e) => "
                             "window.__QUILLSHELL__.core.invoke('report', { crashed: String(e) }));\n"},
  };
}

TEST(BridgeThreads, ThousandsOfCallsAnsweredFromWorkersEachSettleOnceOnTheMainThread) {
  constexpr int kLanes = 8, kPerLane = 330, kLong = 4;
  LateAnswers late;
  std::atomic<int> received = 0;
  WindowHarness harness;
  harness.files = polling_page(kLanes, kPerLane, kLong);
  harness.extra = [&](Invoke& call) {
    const std::string command = call.command;
    if (!command.starts_with("poll")) return false;
    ++received;
    auto shared = std::make_shared<Invoke>(std::move(call));
    if (command == "poll_long" || command == "poll_late") {
      std::chrono::milliseconds delay(number_argument(*shared, "ms"));
      late.after(delay, std::move(shared));
      return true;
    }
    auto app = shared->app;
    app->spawn_task([shared = std::move(shared)] {
      int ms = shared->command == "poll_slow" ? 400 + 50 * number_argument(*shared, "ms")
                                              : number_argument(*shared, "ms");
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      // A dropped call's responder goes with this task, on this worker.
      if (shared->command != "poll_drop") shared->responder->resolve(shared->args_json);
    });
    return true;
  };
  PageRun run = harness.run();
  late.stop();  // the calls still waiting are dropped on their threads
  late.join();
  run_posted_work();

  ASSERT_FALSE(run.timed_out);
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("crashed")) << r.dump();
  const int calls = kLanes * kPerLane + kLong;
  EXPECT_EQ(r["settled"], calls);
  EXPECT_EQ(r["wrong"], Json::array());
  int dropped = 0;
  for (int i = 0; i < kPerLane; ++i) dropped += i % 11 == 5;
  EXPECT_EQ(r["counts"], Json({{"ok", calls - kLanes * dropped}, {"dropped", kLanes * dropped}})) << r.dump();
  EXPECT_GE(received.load(), calls + 16);
  std::printf("%d calls in %.1f s\n", received.load(), r["seconds"].get<double>());
}

using ObjectRef = gtk::MainThreadRef<GObject, g_object_ref, g_object_unref>;

void drop_on_another_thread(ObjectRef object) {
  std::thread([held = std::move(object)]() mutable { ObjectRef dropped = std::move(held); }).join();
}

// The thread check of the owning type, in every build: a reference dropped on another thread ends
// the process with a message naming the place.
TEST(BridgeThreadsDeathTest, AReferenceReleasedOffTheMainThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(drop_on_another_thread(ObjectRef(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)))),
               "MainThreadRef.*reset.*main_thread_ref.h:[0-9]+.* off the main thread");
}

}  // namespace
}  // namespace shell::testing
