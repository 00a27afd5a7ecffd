#pragma once
// Files dropped onto a window the way a file manager drops them: an X client of its own that speaks the
// XDND protocol as a drag source (enter, position, drop) to the window under a point of the screen, and
// hands over the files as a "text/uri-list" when the target asks for the selection. Every wait is
// bounded.

#include <string>
#include <vector>

namespace orvel_e2e {

// Drops paths (files or folders, absolute) at (x, y) of the screen on display (":N"): true once the
// target said it accepts the drop, took the list and finished; false with the reason in error (no window
// there that takes drops, refused, or no answer within timeoutMs).
bool dropFiles(const std::string& display, int x, int y, const std::vector<std::string>& paths, int timeoutMs,
               std::string* error);

// The "text/uri-list" of paths: one file URI a line, each ending in CR LF, with bytes other than
// unreserved ones and '/' percent-encoded.
std::string uriList(const std::vector<std::string>& paths);

}  // namespace orvel_e2e
