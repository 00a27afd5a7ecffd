#pragma once
// ZRSkinRedraw: the skin canvas draws only what changed. Each skin frame is recorded (ZRFrameJournal)
// instead of drawn and compared with the frame on screen:
// - nothing changed: nothing is drawn and the frame is not presented (no buffer swap); the window keeps
//   its picture;
// - some draw owners (nodes) drew something different: only the rectangles they covered before and cover
//   now are drawn again, each with the draws of that frame that reach into it (what lies under and over a
//   changed node is drawn there too, clipped to it), into a kept picture of the whole canvas, which then
//   goes to the back buffer and is presented;
// - the window lost its picture (first frame, resize, expose), the projection changed or the owners'
//   order changed: everything is drawn.
// Either way a draw hidden where it is drawn again, under a later draw known to paint those pixels opaque
// (ZRFrameJournal::Entry::opaque), is skipped there: the software renderer pays for every layer's pixels.
// Where the frame goes: each changed part is drawn completely (every draw that reaches into it), so a
// window that can present parts of its back buffer (copying them to the screen) gets them drawn straight
// into the back buffer, and only they are presented (drawnParts): no copy of the whole window per frame.
// A window presented by swapping buffers shows the whole back buffer, whose content is undefined after a
// swap: the changed parts are drawn into a kept picture of the canvas's own (a framebuffer texture of the
// canvas's size), which then goes whole to the back buffer. Where the GL cannot render into textures, a
// changed frame of a swapped window is drawn whole into the back buffer (unchanged frames still skipped).
//
// A window that can also move parts of its picture (copy them within the window, as the X server does)
// is spared a scrolling strip: a draw whose owner says it shows its previous picture moved by whole
// pixels (ZRFrameJournal::noteMove) is not drawn again where it lies; the window moves its pixels there
// (movedParts) before the drawn parts are presented, and only the strip the move uncovers and what the
// owner drew anew are drawn. That holds only where every other draw there is unchanged and looks the same
// moved (a plain panel under the strip, nothing over it); elsewhere the draw is drawn again as before.
//
// Each pass leaves a report (what changed, what was drawn, whether it was presented) that tests and
// benchmarks read from another thread.
//
// Threads: beginFrame, finishFrame and release run on the render thread with the canvas's context
// current; finishFrame runs under the node manager's tree lock (the journal's textures must stay alive
// until it is done). The reports are copied out under their own lock, from any thread.

#include <cstdint>
#include <mutex>
#include <vector>

#include "opengl_directx/zr_frame_journal.h"

struct ZRSkinFrameReport {
  uint64_t pass = 0;                 // skin passes so far, this one included
  bool presented = false;            // the pass drew and asked for the frame to be presented
  bool whole = false;                // everything was drawn
  int rectangles = 0;                // damage rectangles drawn
  long long damagedPixels = 0;       // the damage rectangles' pixels
  long long drawnPixels = 0;         // the pixels the replayed draws cover, summed over the draws
  int moves = 0;                     // parts of the window's picture moved instead of drawn
  long long movedPixels = 0;         // their pixels
  std::vector<const void*> changed;  // draw owners whose drawing changed (all owners when whole)
  std::vector<const void*> drawn;    // draw owners drawn again, wholly or in part
};

class ZRSkinRedraw {
 public:
  ZRSkinRedraw() = default;
  ZRSkinRedraw(const ZRSkinRedraw&) = delete;
  ZRSkinRedraw& operator=(const ZRSkinRedraw&) = delete;

  // Starts recording this thread's drawing for the frame.
  void beginFrame();
  // A rectangle of window pixels (origin at the bottom left, as the GL's).
  struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
  };

  // A part of the window's picture to move: the pixels of `to` come from (to.x - dx, to.y - dy).
  struct MovedPart {
    PixelRect to;
    int dx = 0, dy = 0;
  };

  // Ends the recording, draws again what changed (all of it when windowDamaged) and puts the frame into
  // the framebuffer bound while it was drawn. presentsParts: the caller presents only the parts drawn
  // (drawnParts), which are drawn straight into that framebuffer; otherwise all of it is presented.
  // movesParts (with presentsParts): the caller first moves the window's pixels as movedParts says. True
  // when there is a new frame to present; false when nothing changed.
  bool finishFrame(bool windowDamaged, bool presentsParts = false, bool movesParts = false);
  // The parts the last new frame drew, and whether that was the whole viewport. Render thread.
  const std::vector<PixelRect>& drawnParts() const { return drawnParts_; }
  bool drewWhole() const { return drewWhole_; }
  // The window's pixels to move before the drawn parts are presented, in this order. Render thread.
  const std::vector<MovedPart>& movedParts() const { return movedParts_; }
  // Frees the kept picture (context current); the next frame is drawn whole.
  void release();

  // The last pass, and the last pass that presented a frame.
  ZRSkinFrameReport lastPass() const;
  ZRSkinFrameReport lastPresented() const;

 private:
  bool ensureTarget(int width, int height, bool& remade);
  void toWindow(const ZRFrameRect& rect, double& left, double& bottom, double& right, double& top) const;
  PixelRect toPixels(const ZRFrameRect& rect) const;  // every pixel a draw there may touch
  // The pixels a quad of the rectangle paints: surely (every one of them), or possibly.
  PixelRect toCentredPixels(const ZRFrameRect& rect, bool surely) const;
  // Whether a draw puts each texel of its picture on one whole pixel (drawn then without filtering).
  bool texelsOnPixels(const ZRFrameJournal::Entry& entry) const;
  // Checks that a moved draw may be moved in the window rather than drawn, and notes the move.
  bool takeMove(const ZRFrameJournal::Difference::Moved& moved);
  void publish(ZRSkinFrameReport report);
  void freePicture();

  ZRFrameJournal shown_, current_;
  bool haveShown_ = false;
  std::vector<PixelRect> drawnParts_;
  std::vector<MovedPart> movedParts_;
  bool drewWhole_ = false;
  double projection_[16] = {};
  int viewport_[4] = {};
  unsigned framebuffer_ = 0, picture_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  bool targetFailed_ = false;
  uint64_t passes_ = 0;

  mutable std::mutex reportLock_;
  ZRSkinFrameReport lastPass_, lastPresented_;
};
