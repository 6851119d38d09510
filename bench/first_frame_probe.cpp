// Measures how long a program takes from its start to the first painted frame of its window, from
// outside the program: it starts the program itself, watches the X server for top-level windows
// being mapped, and grabs what each shows on the screen until one holds a picture (at least
// kPaintedColours distinct colours: a window that is only mapped shows one flat colour). Then the
// program is ended.
//
//   first_frame_probe [--timeout SECONDS] -- PROGRAM [ARGS...]
//
// Prints {"first_frame_ms": N} and exits 0, or exits 1 when no frame came in time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kPaintedColours = 8;
constexpr int kMinimumSide = 64;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // a window may vanish while we look at it

bool Painted(Display* display, Window root, Window window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return false;
  if (a.width < kMinimumSide || a.height < kMinimumSide) return false;
  const int screenW = DisplayWidth(display, DefaultScreen(display));
  const int screenH = DisplayHeight(display, DefaultScreen(display));
  const int x = std::max(0, a.x), y = std::max(0, a.y);
  const int w = std::min(a.x + a.width, screenW) - x, h = std::min(a.y + a.height, screenH) - y;
  if (w <= 0 || h <= 0) return false;
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return false;
  std::unordered_set<unsigned long> colours;
  for (int row = 0; row < h && colours.size() < kPaintedColours; row += 2) {
    for (int col = 0; col < w && colours.size() < kPaintedColours; col += 2) {
      colours.insert(XGetPixel(image, col, row));
    }
  }
  XDestroyImage(image);
  return colours.size() >= kPaintedColours;
}

void EndChild(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 30.0;
  int first = 1;
  if (first + 1 < argc && std::strcmp(argv[first], "--timeout") == 0) {
    timeout = std::atof(argv[first + 1]);
    first += 2;
  }
  if (first >= argc || std::strcmp(argv[first], "--") != 0 || first + 1 >= argc) {
    std::fprintf(stderr, "usage: first_frame_probe [--timeout SECONDS] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  char** command = argv + first + 1;

  // A server busy closing the connections of the previous run may turn a new one away briefly.
  Display* display = nullptr;
  for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) usleep(100000);
  }
  if (display == nullptr) {
    std::fprintf(stderr, "first_frame_probe: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXErrors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, command[0], nullptr, nullptr, command, environ) != 0) {
    std::fprintf(stderr, "first_frame_probe: cannot start %s\n", command[0]);
    return 2;
  }

  std::vector<Window> mapped;
  double ms = -1;
  while (std::chrono::duration<double>(Clock::now() - start).count() < timeout) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root) mapped.push_back(event.xmap.window);
    }
    bool done = false;
    for (Window w : mapped) {
      if (Painted(display, root, w)) {
        done = true;
        break;
      }
    }
    if (done) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "first_frame_probe: %s ended before it showed a frame\n", command[0]);
      child = 0;
      break;
    }
    const struct timespec pause = {0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (child != 0) EndChild(child);
  XCloseDisplay(display);
  if (ms < 0) return 1;
  std::printf("{\"first_frame_ms\":%.3f}\n", ms);
  return 0;
}
