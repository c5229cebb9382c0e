#include "shell/gtk/main_thread.h"

#include <glib.h>
#include <unistd.h>

namespace shell::gtk {

bool is_main_thread() {
  // The first thread of a process has the process's id as its thread id.
  thread_local const bool main = gettid() == getpid();
  return main;
}

namespace detail {

void post_to_main_thread(std::unique_ptr<MainThreadWork> work) {
  if (is_main_thread()) {
    work->run();
    return;
  }
  // Not g_main_context_invoke: while no thread owns the default context (before the loop runs,
  // after it ends, during shutdown) it runs the work on the calling thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        static_cast<MainThreadWork*>(data)->run();
        return G_SOURCE_REMOVE;
      },
      work.release(),
      [](gpointer data) {
        check_main_thread();
        delete static_cast<MainThreadWork*>(data);
      });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace detail

}  // namespace shell::gtk
