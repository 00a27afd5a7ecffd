/*
 * Draws a skin label from a caption into its own texture and shows it on the render thread.
 * refreshCoordinates reads the skin's style and caption, while setCaption and changeSize only mark
 * the guarded caption dirty. render takes the caption and, when it is dirty, invalid or has no
 * texture yet, calls layOut, which builds one of three pictures: the alignment test pattern, a
 * wrapped multiline block sized to the node, or a single line sized to its own measured text.
 * render then draws the texture whole, as a scrolling window, or on whole points, and renders the
 * base node last.
 */
#include "gui_nodes/zr_node_text.h"

#include <algorithm>
#include <cmath>

#include "common/zr_geometry_utils.h"
#include "common/zr_parameter_list.h"
#include "common/zr_texture.h"
#include "gui/zr_draw_context.h"

// The label has no parent and uses action code -1; the four action slots of the Slot enum are
// reserved here.
ZRNodeText::ZRNodeText(ZRNodeManager* manager, float scale, int id, int deck)
    : ZRDrawNode(manager, nullptr, scale, id, deck, -1) {
  setActionSlotCount(SlotCount);
}

void ZRNodeText::refreshCoordinates(ZRParameterList* a) {
  // Null attributes leave the node exactly as it was.
  if (a == nullptr) return;
  ZRDrawNode::refreshCoordinates(a);
  // These are read before any layout overwrites intrinsicWidth and intrinsicHeight, so they keep
  // the skin's size as the floor that layOut applies to the measured caption.
  skinWidth_ = intrinsicWidth;
  skinHeight_ = intrinsicHeight;
  testAlign_ = a->getBool("testalign", false);
  multiline_ = a->getBool("multiline", false);
  style_.read(*a, textAlignInvalid);
  const ZRString caption = a->getStr("caption", ZRString());
  // An empty caption attribute keeps the current text, and the caption is marked dirty anyway so
  // that a new font or colour is laid out even when the text itself did not change.
  if (!caption.empty()) setCaption(caption);
  caption_.markDirty();
}

void ZRNodeText::setCaption(const ZRString& text) {
  caption_.set(text);
}

void ZRNodeText::changeSize(float w, float h) {
  ZRDrawNode::changeSize(w, h);
  caption_.markDirty();
}

bool ZRNodeText::executeAction(int code, int, float, float, int button, int, int, int, int, int, wchar_t,
                               int) {
  switch (code) {
    case ZRNodeEventPress:
    case ZRNodeEventRelease: {
      const bool press = code == ZRNodeEventPress;
      if (button == ZRButtonLeft || button == ZRButtonRight) {
        // Only a left or right press grants another scrolling round, and the flag is atomic
        // because the render thread is the one that consumes it.
        if (press) extraPassAsked_.store(true);
        const int slot = button == ZRButtonLeft ? (press ? SlotPress : SlotRelease)
                                                : (press ? SlotRightPress : SlotRightRelease);
        callActionSlot(slot, -1);
      }
      return true;
    }
    // These events are reported as handled without doing anything; every code not listed here
    // returns false.
    case ZRNodeEventDoubleClick:
    case ZRNodeEventEnter:
    case ZRNodeEventLeave:
    case ZRNodeEventMove:
      return true;
    default:
      return false;
  }
}

// Puts the window back at the caption's start, moving right, with no passes counted; a pauseTimer_
// of -1 means no pause is running.
void ZRNodeText::resetScrolling() {
  scrolling_ = false;
  scrollOffset_ = 0;
  scrollDirection_ = 1;
  passesDone_ = 0;
  pauseTimer_ = -1;
}

void ZRNodeText::layOut(const ZRString& caption) {
  fullSizePattern_ = false;
  // The test canvas is 4 times the sample's measured width and 5 times its height. The sample is
  // drawn once unaligned and then once for each alignment value from textAlignCenter through
  // textAlignTopLeft, so this loop depends on the order of that enum.
  if (testAlign_) {
    const ZRString sample("Text pt. test (normal)");
    const ZRString arial("Arial");
    float w = 0, h = 0;
    ZRDrawContext::measureTextStatic(sample, arial, 24, textStyleItalicBold, w, h, scale);
    const int cw = std::max(1, static_cast<int>(std::ceil(w)) * 4);
    const int ch = std::max(1, static_cast<int>(std::ceil(h)) * 5);
    createDrawContext(cw, ch);
    drawContext->clearToBlack();
    drawContext->setFillColor(1, 0, 0, 0.5f);
    drawContext->drawFilledRectWithSize(0, 0, static_cast<float>(cw), static_cast<float>(ch), 0);
    drawContext->fill();
    drawContext->setFontColor(1, 0.5f, 0, 1);
    drawContext->drawText(0, 0, sample, arial, 24, textStyleItalicBold, textAlignInvalid, 0, 0);
    for (int align = textAlignCenter; align <= textAlignTopLeft; ++align) {
      drawContext->drawText(0, 0, sample, arial, 24, textStyleItalicBold, static_cast<textAlign>(align), cw,
                            ch);
    }
    updateTextureFromDrawContext();
    textWidth_ = static_cast<float>(cw);
    textHeight_ = static_cast<float>(ch);
    drawOffsetX_ = drawOffsetY_ = 0;
    fullSizePattern_ = true;
    resetScrolling();
    return;
  }
  if (multiline_) {
    // A multiline caption is wrapped inside the node's own rectangle, so its texture is the node's
    // size and it never scrolls.
    createDrawContext(-1, -1);
    style_.clearBackground(*drawContext, width, height);
    drawContext->setFontColor(style_.fontColor.r, style_.fontColor.g, style_.fontColor.b, style_.fontColor.a);
    drawContext->drawTextInRect(0, 0, width, height, caption, style_.fontName, style_.fontSize,
                                style_.fontStyle);
    updateTextureFromDrawContext();
    drawOffsetX_ = drawOffsetY_ = 0;
    textWidth_ = width;
    textHeight_ = height;
    resetScrolling();
    return;
  }
  float tw = 0, th = 0;
  ZRDrawContext::measureTextStatic(caption, style_.fontName, style_.fontSize, style_.fontStyle, tw, th,
                                   scale);
  // The negated test also catches NaN as well as zero, and the 4-point floor matches the default
  // textWidth_.
  if (!(tw > 0)) tw = 4;
  if (!(th > 0)) th = 4;
  tw = std::ceil(tw);
  th = std::ceil(th);
  // The measured caption is what a constraint layout sizes the label by, but never less than the size the
  // skin gave it: a label laid out while still empty (a deck's time, a sample's name before they arrive)
  // would otherwise keep a few points' width, and the text that comes later would never show.
  intrinsicWidth = std::max(tw, skinWidth_);
  intrinsicHeight = std::max(th, skinHeight_);
  // The texture is sized to the caption, not to the node; placing it inside the node is left to
  // the draw offsets.
  createDrawContext(static_cast<int>(tw), static_cast<int>(th));
  drawContext->clear();
  if (!style_.transparent) {
    // Half a point past every edge, so the fill leaves no seam at the texture's border.
    drawContext->setFillColor(style_.backColor.r, style_.backColor.g, style_.backColor.b, style_.backColor.a);
    drawContext->drawFilledRect(-0.5f, -0.5f, tw + 0.5f, th + 0.5f, 0);
    drawContext->fill();
  }
  drawContext->setFontColor(style_.fontColor.r, style_.fontColor.g, style_.fontColor.b, style_.fontColor.a);
  drawContext->drawText(0, 0, caption, style_.fontName, style_.fontSize, style_.fontStyle, textAlignInvalid,
                        0, 0);
  updateTextureFromDrawContext();
  textWidth_ = tw;
  textHeight_ = th;
  alignBoxInBox(style_.fontAlign, width, height, tw, th, drawOffsetX_, drawOffsetY_, 0, 0);
  resetScrolling();
  // A caption wider than the node starts at its left edge so that scrolling begins at its start.
  // For example, with tw 180 and width 100, scrollOffset_ then travels between 0 and 80.
  if (tw > width) {
    drawOffsetX_ = 0;
    if (allowScrolling_.load()) scrolling_ = true;
  }
}

void ZRNodeText::render(double dt, float x, float y) {
  if (!shown) {
    ZRDrawNode::render(dt, x, y);
    return;
  }
  bool dirty = false;
  const ZRString caption = caption_.take(dirty);
  if (dirty || contentInvalid || !texture) layOut(caption);

  // A click only counts once both allowed passes are done; resetting passesDone_ to kPassesAllowed
  // - 1 gives exactly one more pass, and clearing the pause starts it at once. A click made while
  // the label is still scrolling is cleared and lost.
  if (extraPassAsked_.exchange(false) && scrolling_ && passesDone_ >= kPassesAllowed) {
    pauseTimer_ = -1;
    passesDone_ = kPassesAllowed - 1;
  }
  if (texture) {
    const float step = static_cast<float>(dt);
    if (pauseTimer_ >= 0) {
      pauseTimer_ += step;
      if (pauseTimer_ >= kPauseLength) pauseTimer_ = -1;
    }
    // No more than the node's size is ever taken from the texture.
    const float partW = std::min(width, textWidth_);
    const float partH = std::min(height, textHeight_);
    if (fullSizePattern_) {
      texture->drawRect(0, 0, textWidth_, textHeight_, x, y, 1, 1, 1, 0, 1);
    } else if (scrolling_) {
      // The window moves at 50 points per second, so at dt 0.02 it moves 1 point per frame.
      // Hitting the right end reverses direction and pauses, and returning to 0 completes one
      // pass. With an 80-point travel, one pass takes 1.6 s each way plus two pauses of 1.1 s.
      if (passesDone_ < kPassesAllowed && pauseTimer_ < 0) {
        scrollOffset_ += scrollDirection_ * kScrollSpeed * step;
        if (scrollOffset_ > textWidth_ - width) {
          scrollOffset_ = textWidth_ - width;
          scrollDirection_ = -1;
          pauseTimer_ = 0;
        } else if (scrollOffset_ < 0) {
          scrollOffset_ = 0;
          scrollDirection_ = 1;
          pauseTimer_ = 0;
          ++passesDone_;
        }
      }
      texture->drawRect(scrollOffset_, 0, partW, partH, x + drawOffsetX_, y + drawOffsetY_, 1, 1, 1, 0, 1);
    } else {
      // A caption that does not scroll is placed on whole points, while scrolling text keeps
      // fractional offsets so its motion stays continuous.
      texture->drawRect(std::round(scrollOffset_), 0, partW, partH, std::round(x + drawOffsetX_),
                        std::round(y + drawOffsetY_), 1, 1, 1, 0, 1);
    }
  }
  // The base render runs after the label's texture, so anything it draws lands on top.
  ZRDrawNode::render(dt, x, y);
}
