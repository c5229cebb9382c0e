#pragma once
// The main thread: the process's first thread, which runs GTK and the GLib main context. Every
// WebKit, JavaScriptCore and GTK object is created, used and released there only; other threads
// hand work to it.

#include <concepts>
#include <memory>
#include <source_location>
#include <utility>

namespace shell::gtk {

bool is_main_thread();

// Ends the process with a message naming the caller. Never compiled out: a GTK or WebKit object
// touched off the main thread corrupts their state silently and fails later, far from the cause,
// while the check costs a thread-local read next to calls of microseconds.
[[noreturn]] void main_thread_check_failed(std::source_location caller);

inline void check_main_thread(std::source_location caller = std::source_location::current()) {
  if (!is_main_thread()) [[unlikely]]
    main_thread_check_failed(caller);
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
