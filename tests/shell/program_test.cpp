// The memoquill program as a process: its window on the X display, the page's first command,
// closing the window, and the fatal start without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/tiny_proxy.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Variables set for the child (or, without a value, removed from its environment).
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A started program; killed when the test ends early.
class Program {
 public:
  explicit Program(const fs::path& config_home, const Environment& environment = {}) {
    int err[2];
    if (pipe(err) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      close(err[0]);
      setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
      for (const auto& [name, value] : environment) {
        if (value)
          setenv(name.c_str(), value->c_str(), 1);
        else
          unsetenv(name.c_str());
      }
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
  memoquill::test_support::TempDir config_home;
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

// The colours of the window's pixels at `points`, as 0xRRGGBB (the test display is TrueColor); 0
// while the window cannot be read.
std::vector<unsigned long> pixels(Display* display, Window window,
                                  const std::vector<std::pair<int, int>>& points) {
  // A window that is not viewable yet answers BadMatch, which would end the process.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::vector<unsigned long> colours;
  for (auto [x, y] : points) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    colours.push_back(image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0);
    if (image) XDestroyImage(image);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return colours;
}

// The web-font host reached through a proxy that never answers, as behind a firewall that drops
// its traffic: the style sheet's request hangs, and the screen is drawn all the same.
TEST(Program, DrawsTheScreenWhileTheFontHostNeverAnswers) {
  memoquill::test_support::TempDir config_home;
  memoquill::test_support::SilentProxy proxy;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto started = std::chrono::steady_clock::now();
  Program program(config_home.path(), {{"https_proxy", proxy.url()},
                                       {"http_proxy", proxy.url()},
                                       {"HTTPS_PROXY", std::nullopt},
                                       {"all_proxy", std::nullopt},
                                       {"ALL_PROXY", std::nullopt},
                                       {"no_proxy", std::nullopt},
                                       {"NO_PROXY", std::nullopt}});
  Window window = find_window(display, "岚知鹊笔记本", 20s);
  ASSERT_NE(window, 0u) << program.error_output();

  // The page's background beside the cards, the bind button and the pairing card's title row;
  // before the first paint the view is one flat colour.
  const std::vector<std::pair<int, int>> points = {{10, 400}, {380, 445}, {60, 120}};
  std::vector<unsigned long> seen;
  bool drawn = wait_until(
      [&] {
        seen = pixels(display, window, points);
        return seen[0] == 0xF1F5F9 && seen[1] != seen[0] && seen[2] != seen[0];
      },
      20s);
  auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  fs::create_directories(MEMOQUILL_SCREENS_DIR);
  std::string shot = MEMOQUILL_SCREENS_DIR "/font-host-never-answers.png";
  std::system(("import -window " + std::to_string(window) + " " + shot).c_str());
  EXPECT_TRUE(drawn) << "still not drawn after " << took.count() << " ms; see " << shot;
  if (drawn)
    std::printf("drawn %lld ms after the start; screenshot %s\n", static_cast<long long>(took.count()),
                shot.c_str());

  // The request for the style sheet is under way and unanswered.
  auto requests = proxy.requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "CONNECT fonts.googleapis.com:443 HTTP/1.1"),
            requests.end());
  request_close(display, window);
  EXPECT_EQ(program.wait_exit(20s), 0);
  XCloseDisplay(display);
}

TEST(Program, WithoutADisplayTheRunFailsWithExitCode101) {
  memoquill::test_support::TempDir config_home;
  Program program(config_home.path(), {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(program.wait_exit(20s), 101);
  EXPECT_NE(program.error_output().find("running the application failed"), std::string::npos);
}

}  // namespace
