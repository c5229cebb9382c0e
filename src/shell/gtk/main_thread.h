#pragma once
// The main thread: the process's first thread, which runs GTK and the GLib main context. Every
// WebKit, JavaScriptCore and GTK object is created, used and released there only; other threads
// hand work to it.

#include <cassert>
#include <concepts>
#include <memory>
#include <utility>

namespace shell::gtk {

bool is_main_thread();

// Stops a debug build when called off the main thread.
inline void check_main_thread() {
  assert(is_main_thread() && "WebKit and GTK objects belong to the main thread");
}

namespace detail {

class MainThreadWork {
 public:
  virtual ~MainThreadWork() = default;
  virtual void run() = 0;
};

void post_to_main_thread(std::unique_ptr<MainThreadWork> work);

}  // namespace detail

// Runs work on the main thread, and destroys it there: at once when called there, else queued on
// the default main context (never run on the calling thread, even while no loop runs). Work may be
// move-only, so what it owns is moved in, never copied. Work that never runs (the process ends
// first) is never destroyed either.
template <std::invocable Work>
void on_main_thread(Work work) {
  class Held final : public detail::MainThreadWork {
   public:
    explicit Held(Work work) : work_(std::move(work)) {}
    void run() override { work_(); }

   private:
    Work work_;
  };
  detail::post_to_main_thread(std::make_unique<Held>(std::move(work)));
}

}  // namespace shell::gtk
