/*
 * Backs the end-to-end tests with helpers that touch real processes, a real X server and real
 * files. Programs start through posix_spawn with an edited copy of this process's environment and
 * redirected output, and each wait polls against a deadline. Desktop keeps only a display name:
 * each call starts a fresh xdotool or xwininfo process with DISPLAY set to it, or opens a fresh
 * Xlib connection, so no X state is kept between calls. Screenshots become packed RGB images that
 * the pixel counters scan over clipped rectangles. SkinLayout::parse must fill the layout before
 * node or clickControl can find anything.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "support/x_close_request.h"

// Last: its macros (None, Status, Bool) would clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The current environment, read entry by entry when a child's environment is built.
extern char** environ;

namespace orvel_e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Copies every entry whose name is not in changes, then appends each change with a non-empty
// value, so an empty value removes a variable. With environ holding DISPLAY=:0 and changes
// {DISPLAY: ":5"}, the old entry is dropped and DISPLAY=:5 is added. An entry without '=' counts
// its whole text as its name.
std::vector<std::string> environmentWith(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  return env;
}

// The pointers point into strings, so strings must outlive the result and must not grow. The
// trailing nullptr is the terminator that posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts argv with standard output on outFd (and standard error on errFd); -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const EnvChanges& changes, int outFd, int errFd) {
  // Non-const copies, because pointers needs writable char* from std::string::data.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environmentWith(changes);
  std::vector<char*> argp = pointers(args), envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null so a child can never block reading the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path; an empty one from findOnPath
  // fails here and gives -1.
  const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

void sleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A file that cannot be opened gives an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// False when the file could not be opened or written; an existing file is truncated first.
bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // Falls back to /usr/bin:/bin when PATH is unset.
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  // Returns the first executable match in PATH order.
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// ---- programs ------------------------------------------------------------------------------------------

pid_t startProgram(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& logPath) {
  // O_APPEND lets several runs share one log, and O_CLOEXEC keeps this descriptor out of the child
  // except through the dup2 onto 1 and 2. If open fails, log is -1 and the child keeps this
  // process's output.
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const pid_t pid = spawn(argv, env, log, log);
  if (log >= 0) close(log);
  return pid;
}

// Polls with WNOHANG every 20 ms; 0 from waitpid means the child still runs. A waitpid error gives
// nothing, exactly as a timeout does.
std::optional<int> waitForExit(pid_t pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    sleepMs(20);
  }
}

// The blocking waitpid reaps the killed child so it leaves no zombie.
void killProgram(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

int runProgram(const std::vector<std::string>& argv, const EnvChanges& env, int timeoutMs, std::string* out,
               std::string* errors) {
  // errPipe starts at -1 so the closing steps and poll skip it when standard error is not wanted.
  int outPipe[2], errPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  if (errors != nullptr && pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return -1;
  }
  // Without errors, the child's standard error goes to /dev/null rather than to this process's.
  const int devNull = errors == nullptr ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  const pid_t pid = spawn(argv, env, outPipe[1], errors != nullptr ? errPipe[1] : devNull);
  // The parent must drop its write ends, or read never sees end of file and the loop runs to the
  // deadline.
  close(outPipe[1]);
  if (errPipe[1] >= 0) close(errPipe[1]);
  if (devNull >= 0) close(devNull);
  if (pid < 0) {
    close(outPipe[0]);
    if (errPipe[0] >= 0) close(errPipe[0]);
    if (errors != nullptr) *errors = "cannot start " + argv.front();
    return -1;
  }
  std::string text, errorText;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Standard output, and standard error when asked for, until both are closed.
  pollfd p[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&text, &errorText};
  // poll ignores a negative fd, so an unused error slot is skipped; the loop ends when both
  // streams are closed or the deadline passes.
  while ((p[0].fd >= 0 || p[1].fd >= 0) && Clock::now() < deadline) {
    // The 50 ms poll timeout brings the deadline check back; a poll error simply retries.
    if (poll(p, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      char buffer[4096];
      // Zero bytes (end of file) or a read error closes that stream and retires its slot.
      const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(p[i].fd);
        p[i].fd = -1;
      }
    }
  }
  // Streams still open here were cut off by the deadline.
  for (const pollfd& f : p)
    if (f.fd >= 0) close(f.fd);
  // The exit wait gets whatever time is left, but at least 100 ms: with timeoutMs 10000 and 9950
  // ms spent reading, it waits 100 ms, not 50.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  const std::optional<int> status = waitForExit(pid, static_cast<int>(std::max<long>(left, 100)));
  if (errors != nullptr) *errors = errorText;
  // On timeout out is left untouched, while errors keeps the standard error read so far plus the
  // note.
  if (!status) {
    killProgram(pid);
    if (errors != nullptr) *errors += "(ended after " + std::to_string(timeoutMs) + " ms)";
    return -1;
  }
  if (out != nullptr) *out = text;
  if (errors != nullptr && !WIFEXITED(*status))
    *errors += "(ended by signal " + std::to_string(WTERMSIG(*status)) + ")";
  // A child ended by a signal gives -1, the same value as a start failure or a timeout.
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// ---- the display ---------------------------------------------------------------------------------------

PrivateDisplay::PrivateDisplay(int width, int height)
    : server_(orvel_test::startPrivateXServer(std::to_string(width) + "x" + std::to_string(height) + "x24")),
      width_(width),
      height_(height) {}

// Stops the server the constructor started with a WIDTHxHEIGHTx24 screen.
PrivateDisplay::~PrivateDisplay() {
  orvel_test::stopPrivateXServer(server_);
}

// ---- input and windows ---------------------------------------------------------------------------------

bool Desktop::xdotool(const std::vector<std::string>& args, std::string* out) const {
  // The tool is looked up on each call; if it is not on PATH, spawning fails and this returns
  // false.
  std::vector<std::string> argv = {findOnPath("xdotool")};
  argv.insert(argv.end(), args.begin(), args.end());
  // DISPLAY is set for the child only, with a 10 s bound on each call.
  return runProgram(argv, {{"DISPLAY", display_}}, 10000, out) == 0;
}

std::vector<unsigned long> Desktop::findWindows(const std::string& namePattern) const {
  std::string out;
  // The exit code is not checked: whatever was printed is read as decimal ids, and reading stops
  // at the first non-number, so no output gives an empty list.
  xdotool({"search", "--onlyvisible", "--name", namePattern}, &out);
  std::vector<unsigned long> windows;
  std::stringstream lines(out);
  unsigned long id = 0;
  while (lines >> id) windows.push_back(id);
  return windows;
}

std::optional<Rect> Desktop::geometry(unsigned long window) const {
  std::string out, errors;
  const int rc = runProgram({findOnPath("xwininfo"), "-id", std::to_string(window)}, {{"DISPLAY", display_}},
                            10000, &out, &errors);
  if (rc != 0) {
    // Said where it happens: a caller that fails on a missing geometry tells only that it is missing.
    std::cerr << "xwininfo -id " << window << " failed (" << rc << "): " << errors << std::endl;
    return std::nullopt;
  }
  // found counts label matches; all four values are needed, otherwise there is no geometry.
  Rect r;
  int found = 0;
  std::stringstream lines(out);
  std::string line;
  // Finds the label anywhere in the line; atoi skips the spaces after it and reads the number.
  auto value = [&line](const char* label, int& into) {
    const size_t at = line.find(label);
    if (at == std::string::npos) return false;
    into = std::atoi(line.c_str() + at + std::strlen(label));
    return true;
  };
  while (std::getline(lines, line)) {
    found += value("Absolute upper-left X:", r.x) + value("Absolute upper-left Y:", r.y) +
             value("Width:", r.width) + value("Height:", r.height);
  }
  if (found < 4) return std::nullopt;
  return r;
}

// Falls back to the window's own rectangle when the tree listing fails or no line parses.
std::optional<Rect> Desktop::largestChild(unsigned long window) const {
  const std::optional<Rect> own = geometry(window);
  if (!own) return std::nullopt;
  std::string out;
  if (runProgram({findOnPath("xwininfo"), "-tree", "-id", std::to_string(window)}, {{"DISPLAY", display_}},
                 10000, &out) != 0)
    return own;
  // Child lines end in "WxH+x+y  +absx+absy".
  Rect best = *own;
  // -1 lets the first parsed child win even with zero area.
  long bestArea = -1;
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    int w = 0, h = 0, x = 0, y = 0, ax = 0, ay = 0;
    // The geometry follows the last ')' of a listing line; every line that fits is weighed,
    // whatever its depth. With " 800x560+0+40  +100+140" after it, the result is Rect{100, 140,
    // 800, 560}.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    if (std::sscanf(line.c_str() + close + 1, " %dx%d+%d+%d +%d+%d", &w, &h, &x, &y, &ax, &ay) != 6) continue;
    if (static_cast<long>(w) * h > bestArea) {
      bestArea = static_cast<long>(w) * h;
      best = Rect{ax, ay, w, h};
    }
  }
  return best;
}

std::optional<unsigned long> Desktop::waitForWindow(const std::string& namePattern, int minWidth,
                                                    int minHeight, int timeoutMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // do-while searches at least once even with a zero timeout, then every 200 ms, checking the size
  // of each match.
  do {
    for (unsigned long w : findWindows(namePattern)) {
      const std::optional<Rect> r = geometry(w);
      if (r && r->width >= minWidth && r->height >= minHeight) return w;
    }
    sleepMs(200);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

void Desktop::moveWindow(unsigned long window, int x, int y) const {
  xdotool({"windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)});
}

void Desktop::resizeWindow(unsigned long window, int width, int height) const {
  // Without --sync, so this returns without waiting for the new size.
  xdotool({"windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
}

void Desktop::moveTo(int x, int y) const {
  // Not --sync: that waits for the pointer to change place, which never comes when it is there already.
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  // The pause stands in for --sync and gives the move's events time to arrive.
  sleepMs(40);
}

// The pauses around the press let the program see the pointer arrive before the click and handle
// the click before the next step.
void Desktop::click(int x, int y, int button) const {
  moveTo(x, y);
  sleepMs(80);
  xdotool({"click", std::to_string(button)});
  sleepMs(120);
}

void Desktop::doubleClick(int x, int y) const {
  moveTo(x, y);
  sleepMs(80);
  // Button 1 twice, 200 ms apart, in one xdotool run.
  xdotool({"click", "--repeat", "2", "--delay", "200", "1"});
  sleepMs(120);
}

void Desktop::mouseDown() const {
  xdotool({"mousedown", "1"});
}

void Desktop::mouseUp() const {
  xdotool({"mouseup", "1"});
}

std::string Desktop::windowName(unsigned long window) const {
  std::string out;
  if (!xdotool({"getwindowname", std::to_string(window)}, &out)) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void Desktop::activate(unsigned long window) const {
  xdotool({"windowactivate", "--sync", std::to_string(window)});
}

void Desktop::focus(unsigned long window) const {
  xdotool({"windowraise", std::to_string(window)});
  xdotool({"windowfocus", "--sync", std::to_string(window)});
}

bool Desktop::unmapAndMap(unsigned long window) const {
  return xdotool({"windowunmap", "--sync", std::to_string(window)}) &&
         xdotool({"windowmap", "--sync", std::to_string(window)});
}

unsigned long Desktop::focusedWindow() const {
  std::string out;
  if (!xdotool({"getwindowfocus"}, &out)) return 0;
  // Output that is not a number gives 0, the same as a failed call.
  return std::strtoul(out.c_str(), nullptr, 10);
}

void Desktop::drag(int x0, int y0, int x1, int y1) const {
  moveTo(x0, y0);
  sleepMs(80);
  xdotool({"mousedown", "1"});
  const int steps = 8;
  // Integer steps from the start: x0 100 to x1 180 visits 110, 120, ..., 180, and step 8 lands
  // exactly on the end point. Each moveTo waits 40 ms, so the path takes about 320 ms.
  for (int i = 1; i <= steps; ++i) moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  sleepMs(80);
  xdotool({"mouseup", "1"});
  sleepMs(120);
}

void Desktop::key(const std::string& name) const {
  xdotool({"key", name});
  sleepMs(120);
}

void Desktop::type(const std::string& text) const {
  // 60 ms between keys.
  xdotool({"type", "--delay", "60", text});
  sleepMs(120);
}

bool Desktop::screenshot(RgbImage& image, std::string* error) const {
  // One image of the root window as the screen shows it. A dump through xwd -root blacks out a window
  // lying wholly inside another of the same visual (the toolkit's dialogs over the main window), although
  // it is painted.
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) {
    if (error != nullptr) *error = "cannot open the display " + display_;
    return false;
  }
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes{};
  // A zero from XGetWindowAttributes means there is no size, so no image is taken.
  XImage* shot = XGetWindowAttributes(x, root, &attributes) != 0
                     ? XGetImage(x, root, 0, 0, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)
                     : nullptr;
  // Every mask must have a set bit, or the shift loop in channel would never end.
  bool ok = shot != nullptr && shot->red_mask != 0 && shot->green_mask != 0 && shot->blue_mask != 0;
  if (ok) {
    // Shifts the channel down to its lowest mask bit and scales it to 0..255. For mask 0xF800,
    // shift is 11 and top is 31, so raw 31 gives 255 and raw 16 gives 131; mask 0xFF0000 passes
    // values through unchanged.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      int shift = 0;
      while (((mask >> shift) & 1UL) == 0) ++shift;
      const unsigned long top = mask >> shift;
      return static_cast<uint8_t>(((pixel & mask) >> shift) * 255UL / top);
    };
    image.width = shot->width;
    image.height = shot->height;
    // Three bytes per pixel, rows top to bottom, matching the writes below.
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
      for (int px = 0; px < image.width; ++px) {
        const unsigned long pixel = XGetPixel(shot, px, y);
        *out++ = channel(pixel, shot->red_mask);
        *out++ = channel(pixel, shot->green_mask);
        *out++ = channel(pixel, shot->blue_mask);
      }
    }
  } else if (error != nullptr) {
    *error = "XGetImage of the root window failed";
  }
  if (shot != nullptr) XDestroyImage(shot);
  XCloseDisplay(x);
  return ok;
}

void clickControl(const Desktop& desktop, const SkinLayout& layout, const Rect& window,
                  const std::string& action, int deck) {
  // A missing node has already failed the test and gives Rect{}, so the click lands at the
  // window's own corner.
  const Rect r = layout.node(action, deck);
  desktop.click(window.x + r.centerX(), window.y + r.centerY());
}

bool Desktop::closeWindow(unsigned long window) const {
  // What a window manager sends for a click on the close box.
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return false;
  const bool sent = orvel_test::sendCloseRequest(x, window);
  // XSync waits until the server has handled the request before the connection is closed.
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}

// ---- pixels --------------------------------------------------------------------------------------------

int brightPixels(const RgbImage& image, const Rect& rect) {
  int count = 0;
  // The loops clip the rectangle to the image: negative coordinates start at 0, and a rectangle
  // wholly outside counts nothing.
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x) {
      const uint8_t* p = image.pixel(x, y);
      if (p[0] > 170 && p[1] > 170 && p[2] > 170) ++count;
    }
  }
  return count;
}

double meanBrightness(const RgbImage& image, const Rect& rect) {
  double sum = 0;
  long count = 0;
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x) {
      const uint8_t* p = image.pixel(x, y);
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++count;
    }
  }
  // An empty intersection gives 0 rather than dividing by zero.
  return count > 0 ? sum / count : 0;
}

int greyPixels(const RgbImage& image, const Rect& rect, int low, int high) {
  int count = 0;
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x) {
      const uint8_t* p = image.pixel(x, y);
      // With low 100 and high 140, (120,125,130) counts: lo 120, hi 130, spread 10. (100,140,120)
      // does not: its spread is 40.
      const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
      if (lo >= low && hi <= high && hi - lo <= 12) ++count;
    }
  }
  return count;
}

int distinctColours(const RgbImage& image, const Rect& rect) {
  std::set<uint32_t> colours;
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x) {
      const uint8_t* p = image.pixel(x, y);
      // Packs the three channels into one 24-bit key, so equal colours collapse in the set.
      colours.insert((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
    }
  }
  return static_cast<int>(colours.size());
}

// ---- the layout ----------------------------------------------------------------------------------------

Rect SkinLayout::node(const std::string& action, int deck) const {
  // Keys are "action deck", for example "deck_load 0", or "crossfader -1" with the default deck.
  auto it = nodes.find(action + " " + std::to_string(deck));
  EXPECT_NE(it, nodes.end()) << "the skin has no node " << action << " of deck " << deck;
  // Rect{} lets the test run on after the recorded failure.
  return it != nodes.end() ? it->second : Rect{};
}

// Reads one record per line, keyed by its first word; unknown kinds are skipped. Existing content
// is not cleared, so repeated calls accumulate and later keys overwrite earlier ones.
bool SkinLayout::parse(const std::string& text, std::string* error) {
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "window") {
      fields >> optimalWidth >> optimalHeight;
    } else if (kind == "node") {
      std::string action;
      int deck = 0, shown = 0;
      double x = 0, y = 0, w = 0, h = 0;
      fields >> action >> deck >> x >> y >> w >> h >> shown;
      // Only shown nodes are kept; coordinates round half up, so 12.5 becomes 13 and 12.4 becomes
      // 12.
      if (shown) {
        nodes[action + " " + std::to_string(deck)] =
            Rect{static_cast<int>(x + 0.5), static_cast<int>(y + 0.5), static_cast<int>(w + 0.5),
                 static_cast<int>(h + 0.5)};
      }
    } else if (kind == "rows") {
      std::string table;
      double top = 0, height = 0;
      fields >> table >> top >> height;
      rows[table] = {top, height};
    } else if (kind == "browse_click") {
      double x = 0, y = 0;
      fields >> x >> y;
      // Truncated rather than rounded: 12.9 becomes 12.
      browseClickX = static_cast<int>(x);
      browseClickY = static_cast<int>(y);
    } else if (kind == "browse_key") {
      std::string key;
      fields >> key;
      // Keys keep their file order, duplicates included.
      browseKeys.push_back(key);
    }
  }
  // Succeeds only when at least one node is held.
  if (nodes.empty() && error != nullptr) *error = "no nodes in the layout";
  return !nodes.empty();
}

}  // namespace orvel_e2e
