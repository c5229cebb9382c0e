// The memoquill program as a process: its window on the X display, the page's first command,
// closing the window, and the fatal start without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A started program; killed when the test ends early.
class Program {
 public:
  // `unset` names an environment variable the child does not get.
  Program(const fs::path& config_home, const char* unset = nullptr) {
    int err[2];
    if (pipe(err) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      close(err[0]);
      setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
      if (unset) unsetenv(unset);
      execl(MEMOQUILL_PROGRAM, MEMOQUILL_PROGRAM, nullptr);
      _exit(127);
    }
    close(err[1]);
    stderr_ = fdopen(err[0], "r");
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stderr_) fclose(stderr_);
  }

  // The exit code once the program ended within `limit`, else nothing.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  std::string error_output() {
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, stderr_)) text.append(buffer, n);
    return text;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  FILE* stderr_ = nullptr;
};

// The top-level window whose title (_NET_WM_NAME, UTF-8) is `title`, searched for up to `limit`.
Window find_window(Display* display, const std::string& title, std::chrono::milliseconds limit) {
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* value = nullptr;
      if (XGetWindowProperty(display, children[i], net_name, 0, 1024, False, utf8, &type, &format, &items,
                             &after, &value) == Success &&
          value) {
        bool match = title == reinterpret_cast<const char*>(value);
        XFree(value);
        if (match) {
          Window found = children[i];
          XFree(children);
          return found;
        }
      }
    }
    if (children) XFree(children);
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

// What a window manager sends when the user clicks the close button.
void request_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(Program, ShowsItsFixedWindowRunsThePageAndExitsZeroWhenClosed) {
  memoquill::testing::TempDir config_home;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Program program(config_home.path());

  Window window = find_window(display, "岚知鹊笔记本", 20s);
  ASSERT_NE(window, 0u) << program.error_output();
  // A window manager reads the size hints when the window is mapped.
  XWindowAttributes attributes;
  ASSERT_TRUE(wait_until(
      [&] {
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
      },
      20s));
  EXPECT_EQ(attributes.width, 480);
  EXPECT_EQ(attributes.height, 750);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize && hints.flags & PMaxSize) << "a resizable window";
  EXPECT_EQ(hints.min_width, 480);
  EXPECT_EQ(hints.max_width, 480);
  EXPECT_EQ(hints.min_height, 750);
  EXPECT_EQ(hints.max_height, 750);
  // Centred on the 1280x1024 screen of the test display.
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  EXPECT_NEAR(x, (1280 - 480) / 2, 2);
  EXPECT_NEAR(y, (1024 - 750) / 2, 2);

  // The page's first command, read_config, creates the configuration folder.
  EXPECT_TRUE(wait_until([&] { return fs::exists(config_home.path() / "com.zel.memoquill"); }, 20s));

  request_close(display, window);
  EXPECT_EQ(program.wait_exit(20s), 0);
  XCloseDisplay(display);
}

TEST(Program, WithoutADisplayTheRunFailsWithExitCode101) {
  memoquill::testing::TempDir config_home;
  Program program(config_home.path(), "DISPLAY");
  EXPECT_EQ(program.wait_exit(20s), 101);
  EXPECT_NE(program.error_output().find("running the application failed"), std::string::npos);
}

}  // namespace
