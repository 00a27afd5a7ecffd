#pragma once
// For toolkit tests: run the toolkit's events until a condition holds (bounded), find a dialog's control,
// click the middle of a window with real input, and read pixels of an X window as the X server shows them.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace orvel_test {

// Runs the toolkit's events until done() or timeoutMs passed; done()'s last answer.
inline bool pumpToolkitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The control of dialog with that id and type; null when there is none.
template <typename T>
T* findControl(wxWindow* dialog, int id) {
  return dialog != nullptr ? dynamic_cast<T*>(dialog->FindWindow(id)) : nullptr;
}

// A real click in the middle of window (the pointer moves there first and the toolkit sees it arrive).
inline void clickMiddle(wxWindow* window) {
  wxUIActionSimulator input;
  input.MouseMove(window->GetScreenRect().GetPosition() + window->GetScreenRect().GetSize() / 2);
  pumpToolkitUntil([] { return false; }, 20);
  input.MouseClick();
}

// The colour (0xRRGGBB) of pixel (x, y) of an X image.
inline unsigned long xImageColour(XImage* image, int x, int y) {
  const unsigned long pixel = XGetPixel(image, x, y);
  auto channel = [&](unsigned long mask) {
    if (mask == 0) return 0ul;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) ++shift;
    return ((pixel & mask) >> shift) * 255ul / (mask >> shift);
  };
  return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
}

// The colour (0xRRGGBB) of pixel (x, y) of xWindow; ~0 when it cannot be read.
inline unsigned long xWindowPixel(Display* display, unsigned long xWindow, int x, int y) {
  XImage* image = XGetImage(display, xWindow, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  const unsigned long colour = xImageColour(image, 0, 0);
  XDestroyImage(image);
  return colour;
}

// The colours (0xRRGGBB, row by row) of the width x height area at xWindow's top left; empty when it
// cannot be read.
inline std::vector<unsigned long> xWindowPixels(Display* display, unsigned long xWindow, int width,
                                                int height) {
  std::vector<unsigned long> colours;
  XImage* image = XGetImage(display, xWindow, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return colours;
  colours.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) colours.push_back(xImageColour(image, x, y));
  }
  XDestroyImage(image);
  return colours;
}

}  // namespace orvel_test
