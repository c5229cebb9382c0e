// The platform back end of Builder::run: GTK initialisation, the application, the event loop.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/builder.h"
#include "shell/gtk/application.h"

namespace shell {

namespace {

// Builds with automation start a WebDriver session when the driver passes "--automation"; every
// other build reads no argument at all.
bool automation_requested() {
#ifdef MEMOQUILL_AUTOMATION
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (start > 0 && all.compare(start, end - start, "--automation") == 0) return true;
    start = end + 1;
  }
#endif
  return false;
}

}  // namespace

memoquill::Result<void> Builder::run(ShellContext context) && {
  if (!gtk_init_check(nullptr, nullptr)) return memoquill::fail("GTK could not be initialised (no display?)");
  gtk::Application app(std::move(context), take_plugins(), take_handler(), {automation_requested()});
  if (auto started = app.start(); !started) return started;
  app.run();
  // The window is closed: end here, without running the destructors of objects that tasks still
  // running on worker threads may be using.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace shell
