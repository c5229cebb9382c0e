#pragma once
// Hands work to the thread that runs the GLib main context (the GTK main thread).

#include <functional>

namespace shell::gtk {

// Runs work on the main thread: at once when called there, else queued on the default main
// context. Work that never runs (the loop has ended) is destroyed without a call.
void on_main_thread(std::function<void()> work);

}  // namespace shell::gtk
