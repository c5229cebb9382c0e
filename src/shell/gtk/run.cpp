// The platform back end of Builder::run: GTK initialisation, the application, the event loop.
#include <cstdio>
#include <cstdlib>

#include "shell/builder.h"
#include "shell/gtk/application.h"

namespace shell {

memoquill::Result<void> Builder::run(ShellContext context, RunOptions options) && {
  if (!gtk_init_check(nullptr, nullptr)) return memoquill::fail("GTK could not be initialised (no display?)");
  gtk::Application app(std::move(context), take_plugins(), take_handler(), options);
  if (auto started = app.start(); !started) return started;
  app.run();
  // The window is closed: end here, without running the destructors of objects that tasks still
  // running on worker threads may be using.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace shell
