#include "shell/gtk/main_thread.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell/gtk/glib_data.h"

namespace shell::gtk {

bool is_main_thread() {
  // The first thread of a process has the process's id as its thread id.
  thread_local const bool main = gettid() == getpid();
  return main;
}

void main_thread_check_failed(std::source_location caller) {
  std::fprintf(stderr, "%s (%s:%u) used a WebKit or GTK object off the main thread, which owns them\n",
               caller.function_name(), caller.file_name(), static_cast<unsigned>(caller.line()));
  std::fflush(stderr);
  std::abort();
}

namespace detail {

void post_to_main_thread(std::unique_ptr<MainThreadWork> work) {
  if (is_main_thread()) {
    work->run();
    return;
  }
  // Not g_main_context_invoke: while no thread owns the default context (before the loop runs,
  // after it ends, during shutdown) it runs the work on the calling thread.
  g_autoptr(GSource) source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        GlibData<MainThreadWork>::of(data).run();
        return G_SOURCE_REMOVE;
      },
      GlibData<MainThreadWork>::adopt(std::move(work)),
      [](gpointer data) {
        check_main_thread();
        GlibData<MainThreadWork>::destroy(data);
      });
  g_source_attach(source, g_main_context_default());
}

}  // namespace detail

}  // namespace shell::gtk
