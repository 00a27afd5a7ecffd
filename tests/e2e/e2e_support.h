#pragma once
// The end-to-end test's hands and eyes: a display of its own (Xvfb), programs started and awaited with a
// time bound, real input through xdotool, windows found and measured with xdotool and xwininfo, and
// screenshots read from the X server. Every wait here has a deadline.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/x_server.h"
#include "xwd_image.h"

namespace orvel_e2e {

// A private X server (Xvfb on a display number of its own, reachable before it is handed out); stopped
// with the object.
class PrivateDisplay {
 public:
  PrivateDisplay(int width, int height);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  bool ok() const { return !server_.name.empty(); }
  const std::string& name() const { return server_.name; }  // ":N"
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  orvel_test::XServer server_;
  int width_, height_;
};

// The environment of a program started here: this process's, with these variables set ("" removes one).
using EnvChanges = std::map<std::string, std::string>;

// Starts argv[0] (a path) with its output appended to logPath; -1 when it cannot start.
pid_t startProgram(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& logPath);
// The exit status (as waitpid gives it) once the program ended, or nothing after timeoutMs.
std::optional<int> waitForExit(pid_t pid, int timeoutMs);
// SIGKILL and reaping, for a program that overran its bound.
void killProgram(pid_t pid);
// Runs a program to its end (at most timeoutMs, then killed): its exit code (-1 when it did not end or
// start), its standard output in out and, when errors is given, its standard error there (with why it
// did not start or end).
int runProgram(const std::vector<std::string>& argv, const EnvChanges& env, int timeoutMs, std::string* out,
               std::string* errors = nullptr);
// The path of a program on PATH, "" when there is none.
std::string findOnPath(const std::string& name);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int centerX() const { return x + width / 2; }
  int centerY() const { return y + height / 2; }
};

// Input and windows on one display, through xdotool and xwininfo.
class Desktop {
 public:
  explicit Desktop(std::string display) : display_(std::move(display)) {}
  // The visible top-level windows whose name matches the regular expression.
  std::vector<unsigned long> findWindows(const std::string& namePattern) const;
  // A window's absolute position and size.
  std::optional<Rect> geometry(unsigned long window) const;
  // The absolute place of a window's largest child window (the skin's canvas below the main window's menu
  // bar); the window's own when it has no child.
  std::optional<Rect> largestChild(unsigned long window) const;
  // The first visible window named namePattern that is at least minWidth x minHeight, waiting at most
  // timeoutMs for it.
  std::optional<unsigned long> waitForWindow(const std::string& namePattern, int minWidth, int minHeight,
                                             int timeoutMs) const;
  void moveWindow(unsigned long window, int x, int y) const;
  // Asks for a window's new size, as a window manager's resize does (the manager decides).
  void resizeWindow(unsigned long window, int width, int height) const;
  void moveTo(int x, int y) const;
  // A click of a button (1 left, 3 right) at (x, y).
  void click(int x, int y, int button = 1) const;
  // Two presses of the left button 200 ms apart at (x, y): a double click for the skin's nodes.
  void doubleClick(int x, int y) const;
  // Presses at (x0, y0), moves to (x1, y1) in steps, releases.
  void drag(int x0, int y0, int x1, int y1) const;
  // The left button pressed or released where the pointer is (a hold, or a drag along a path of moves).
  void mouseDown() const;
  void mouseUp() const;
  // A window's name, "" when it has none or is gone.
  std::string windowName(unsigned long window) const;
  // Maps and raises a window and gives it the focus, as a user bringing it back from the task bar.
  void activate(unsigned long window) const;
  // Raises a window over the others and gives it the keyboard focus (needs no window manager).
  void focus(unsigned long window) const;
  // Hides the window and shows it again: the server forgets its picture, and the program draws it whole.
  bool unmapAndMap(unsigned long window) const;
  // The window that has the keyboard focus (0 when it cannot be told).
  unsigned long focusedWindow() const;
  // A key by its X name ("Return", "Down", "Tab").
  void key(const std::string& name) const;
  // Types text as key presses.
  void type(const std::string& text) const;
  // The whole screen, one XGetImage of the root window; false with the reason in error.
  bool screenshot(RgbImage& image, std::string* error) const;
  // Asks a window to close, as its close box does (WM_DELETE_WINDOW); false when it could not be sent.
  bool closeWindow(unsigned long window) const;

 private:
  bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr) const;
  std::string display_;
};

// Pixels of image inside rect (clipped) bright enough to be text drawn in a light colour on the skin's
// dark ground (every channel above 170).
int brightPixels(const RgbImage& image, const Rect& rect);
// Pixels of image inside rect that are a mid grey (every channel between low and high, the channels
// within 12 of each other): white drawn half transparent over black.
int greyPixels(const RgbImage& image, const Rect& rect, int low, int high);
// The number of different colours inside rect (a blank window has one).
int distinctColours(const RgbImage& image, const Rect& rect);
// The mean brightness (0..255, the channels' average) inside rect: a lit button is brighter than dark.
double meanBrightness(const RgbImage& image, const Rect& rect);

// The rectangles skin_rects printed: nodes by "action deck", tables' rows, and the browser's way.
struct SkinLayout {
  int optimalWidth = 0, optimalHeight = 0;
  std::map<std::string, Rect> nodes;                      // "crossfader -1", "deck_load 0", ...
  std::map<std::string, std::pair<double, double>> rows;  // table -> (first row's top, row height)
  int browseClickX = -1, browseClickY = -1;
  std::vector<std::string> browseKeys;

  // A node's rectangle; fails the calling test when it is missing.
  Rect node(const std::string& action, int deck) const;
  bool parse(const std::string& text, std::string* error);
};

// Clicks the middle of a skin control (action and deck as the layout names them) in the window whose
// client area is at window, with real input.
void clickControl(const Desktop& desktop, const SkinLayout& layout, const Rect& window,
                  const std::string& action, int deck = -1);

std::string readText(const std::string& path);
bool writeText(const std::string& path, const std::string& text);
void sleepMs(int ms);

}  // namespace orvel_e2e
