/*
 * Plays the drag source of an XDND drop from a hidden window on its own connection. It takes
 * ownership of XdndSelection, finds the window under the point that announces XDND, and sends it
 * an enter message. It then sends position until a status accepts, and then a drop. While it waits
 * for each reply, Source reads the connection and answers the target's request for the selection
 * with the URI list, so the target can read the files before it sends XdndFinished. Source::now
 * gets server timestamps, which the selection claim and the position and drop messages carry.
 */
#include "xdnd_drop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace orvel_e2e {

namespace {

// The highest protocol version spoken here; the version used is the lower of this and the
// target's.
constexpr long kVersion = 5;

using Clock = std::chrono::steady_clock;

// Interned once per connection. Because only_if_exists is False, each name is created on the
// server if it is not there yet.
struct Atoms {
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, actionCopy, uriList;
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        proxy(XInternAtom(d, "XdndProxy", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        leave(XInternAtom(d, "XdndLeave", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        actionCopy(XInternAtom(d, "XdndActionCopy", False)),
        uriList(XInternAtom(d, "text/uri-list", False)) {}
};

// The XDND version a window announces, 0 when it takes no drops.
long awareVersion(Display* d, Window w, const Atoms& atoms) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long version = 0;
  // Reads a single 32-bit item. A property of any other type, format or length leaves the version
  // at 0, so the window counts as not taking drops.
  if (XGetWindowProperty(d, w, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && type == XA_ATOM && format == 32 && count == 1) {
    version = static_cast<long>(*reinterpret_cast<Atom*>(data));
  }
  if (data != nullptr) XFree(data);
  return version;
}

// The window the drop's messages go to for the deepest window under (x, y) that takes drops: the window
// itself, or the proxy it names. None when no window there takes drops.
Window targetAt(Display* d, int x, int y, const Atoms& atoms, Window* messagesTo, long* version) {
  const Window root = DefaultRootWindow(d);
  Window w = root, found = None;
  // Walks down from the root, asking at each step which child of w contains the point. It stops at
  // the first window announcing version 3 or more, or when the point is in no child; the cap of 32
  // levels bounds the walk.
  for (int depth = 0; depth < 32; ++depth) {
    int cx = 0, cy = 0;
    Window child = None;
    if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child) || child == None) break;
    w = child;
    if (const long v = awareVersion(d, w, atoms); v >= 3) {
      found = w;
      *version = v;
      break;
    }
  }
  *messagesTo = found;
  if (found == None) return None;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A window may name an XdndProxy. Messages then go to that window, while their window field
  // still names found.
  if (XGetWindowProperty(d, found, atoms.proxy, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && type == XA_WINDOW && count == 1) {
    *messagesTo = static_cast<Window>(*reinterpret_cast<Window*>(data));
  }
  if (data != nullptr) XFree(data);
  return found;
}

void sendMessage(Display* d, Window to, Window target, Atom type, long l0, long l1, long l2, long l3,
                 long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  // The event is delivered to `to` (the proxy or the target) but its window field names the
  // target. With an empty event mask, it goes to the client that created `to`.
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

// The source's side of the conversation: answers requests for the selection with the URI list, and waits
// (until the deadline) for a client message of a type; false when none came.
class Source {
 public:
  Source(Display* d, const Atoms& atoms, Window self, std::string list)
      : d_(d), atoms_(atoms), self_(self), list_(std::move(list)) {}

  // Every queued event is handled before the deadline is checked, so a selection request that
  // arrives while waiting for another message is still answered. Client messages of other types
  // are dropped.
  bool waitFor(Atom type, Clock::time_point deadline, XClientMessageEvent* out) {
    while (true) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == SelectionRequest) answer(e.xselectionrequest);
        if (e.type == ClientMessage && e.xclient.message_type == type) {
          *out = e.xclient;
          return true;
        }
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(d_), POLLIN, 0};
      // Sleeps until the connection has data, for at most 100 ms, then checks again: with 250 ms
      // left it waits 100, and with 40 left it waits 40.
      poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
  }

  // A server timestamp (the time of a property change on our own window).
  Time now() {
    // Appending zero bytes still makes the server send PropertyNotify, whose time is the server's
    // clock. This needs PropertyChangeMask on self, which dropFiles selects before the first call.
    // After 5 s with no event, CurrentTime is returned.
    XChangeProperty(d_, self_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(d_);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      XEvent e;
      if (XCheckTypedWindowEvent(d_, self_, PropertyNotify, &e)) return e.xproperty.time;
      pollfd fd{ConnectionNumber(d_), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    return CurrentTime;
  }

  bool answered() const { return answered_; }

 private:
  void answer(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = r.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    // A requestor that names no property gets the data under the target's name.
    const Atom property = r.property != None ? r.property : r.target;
    // Only the XDND selection as text/uri-list is served. Any other request is answered with
    // property None, which refuses it.
    if (r.selection == atoms_.selection && r.target == atoms_.uriList) {
      XChangeProperty(d_, r.requestor, property, atoms_.uriList, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list_.data()), static_cast<int>(list_.size()));
      reply.xselection.property = property;
      answered_ = true;
    }
    XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
    XFlush(d_);
  }

  Display* d_;
  // Refers to the Atoms of dropFiles, which outlive this Source.
  const Atoms& atoms_;
  Window self_;
  std::string list_;
  // Set once the list has been written to a requestor; dropFiles uses it to tell a target that
  // fetched the files from one that did not.
  bool answered_ = false;
};

}  // namespace

std::string uriList(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    out += "file://";
    for (const unsigned char c : path) {
      // Keeps unreserved characters and '/'. Every other byte is percent-encoded, including each
      // byte of a multibyte UTF-8 character.
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
      if (plain) {
        out += static_cast<char>(c);
      } else {
        char escaped[4];
        // Because c is unsigned, the format gives exactly three characters plus the NUL: a space
        // becomes %20 and byte 0xC3 becomes %C3.
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        out += escaped;
      }
    }
    out += "\r\n";
  }
  return out;
}

bool dropFiles(const std::string& display, int x, int y, const std::vector<std::string>& paths, int timeoutMs,
               std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return fail("cannot open the display " + display);
  // Closes the connection on every return below; the server then destroys self and its selection
  // ownership ends.
  const std::unique_ptr<Display, int (*)(Display*)> closer(d, XCloseDisplay);
  const Atoms atoms(d);
  // Never mapped: the 1x1 window off the screen only serves as the source's identity in each
  // message and as the selection owner.
  const Window self = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(d, self, PropertyChangeMask);
  Source source(d, atoms, self, uriList(paths));
  // Ownership is claimed with a server time rather than CurrentTime, and the check below catches a
  // claim the server did not take.
  const Time start = source.now();
  XSetSelectionOwner(d, atoms.selection, self, start);
  if (XGetSelectionOwner(d, atoms.selection) != self) return fail("the drag's selection could not be owned");

  Window messagesTo = None;
  long version = 0;
  const Window target = targetAt(d, x, y, atoms, &messagesTo, &version);
  if (target == None) return fail("no window at the point takes drops");
  // A target announcing version 4 gets 4, sent in the top byte of data.l[1] as 4 << 24.
  const long used = std::min(version, kVersion);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

  // One type, given in the enter message itself.
  sendMessage(d, messagesTo, target, atoms.enter, static_cast<long>(self), used << 24,
              static_cast<long>(atoms.uriList), None, None);
  XClientMessageEvent status{};
  bool accepted = false;
  // A target may answer "not here" until it has looked at the position: ask again a few times.
  for (int attempt = 0; attempt < 20 && !accepted && Clock::now() < deadline; ++attempt) {
    // The point goes with x in the high 16 bits and y in the low 16: (100, 200) becomes
    // 0x006400C8. Each position carries a fresh timestamp and asks for the copy action.
    sendMessage(d, messagesTo, target, atoms.position, static_cast<long>(self), 0,
                (static_cast<long>(x) << 16) | (y & 0xFFFF), static_cast<long>(source.now()),
                static_cast<long>(atoms.actionCopy));
    // Each wait lasts at most a second and never past the overall deadline. If no status arrives,
    // position is simply sent again.
    if (!source.waitFor(atoms.status, std::min(deadline, Clock::now() + std::chrono::milliseconds(1000)),
                        &status))
      continue;
    // Bit 0 of data.l[1] in XdndStatus is the target's accept flag.
    accepted = (status.data.l[1] & 1) != 0;
    if (!accepted) {
      // poll with no descriptors acts as a 100 ms sleep before the next position.
      pollfd none{-1, 0, 0};
      poll(&none, 0, 100);
    }
  }
  if (!accepted) {
    // Leave ends the target's drag state after the refusal.
    sendMessage(d, messagesTo, target, atoms.leave, static_cast<long>(self), 0, 0, 0, 0);
    return fail("the window did not accept the drop");
  }
  sendMessage(d, messagesTo, target, atoms.drop, static_cast<long>(self), 0, static_cast<long>(source.now()),
              0, 0);
  XClientMessageEvent finished{};
  // The target fetches the selection after the drop, and waitFor answers that request while it
  // waits here for XdndFinished.
  if (!source.waitFor(atoms.finished, deadline, &finished))
    return fail(source.answered() ? "the window took the files but never finished the drop"
                                  : "the window never asked for the dropped files");
  if (!source.answered()) return fail("the window finished the drop without taking the files");
  // The success bit of XdndFinished is only checked from version 5; for older targets, having
  // fetched the list is enough.
  if (used >= 5 && (finished.data.l[1] & 1) == 0) return fail("the window refused the dropped files");
  return true;
}

}  // namespace orvel_e2e
