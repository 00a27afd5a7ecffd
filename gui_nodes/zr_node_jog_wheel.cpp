/*
 * Draws a turning platter node and turns left-button circular drags into frame counts. updatePos
 * converts a play time and rpm into the platter angle, optionally snapped to the skin's step
 * count, and keeps the rpm that secondsForDegrees later uses to turn a drag angle into seconds.
 * executeAction records the pointer's angle about the node centre on press and, on each move,
 * reports the wrapped angle change as frames to the move slot. render draws optional cover artwork
 * under the platter, turned with it only when spinning is on. refreshCoordinates reloads the skin
 * attributes and marks the circular clip mask for rebuilding.
 */
#include "gui_nodes/zr_node_jog_wheel.h"

#include <algorithm>
#include <cmath>

#include "common/zr_engine_rate.h"
#include "common/zr_geometry_utils.h"
#include "common/zr_parameter_list.h"
#include "common/zr_texture.h"
#include "gui/zr_draw_context.h"
#include "gui_nodes/zr_control_support.h"

namespace {

constexpr int kRpm33 = 33;  // stands for 33 1/3
constexpr double kFramesPerSecond = kEngineFrameRate;

}  // namespace

ZRNodeJogWheel::ZRNodeJogWheel(ZRNodeManager* manager, float scale, int id, int deck)
    : ZRArtworkNode(manager, scale, id, deck) {
  // Reserves the press and release slots that executeAction calls with -1.
  setActionSlotCount(SlotCount);
}

void ZRNodeJogWheel::refreshCoordinates(ZRParameterList* a) {
  // A null list leaves every attribute unchanged, the base ones included.
  if (a == nullptr) return;
  ZRDrawNode::refreshCoordinates(a);
  positions_ = a->getInt("positions", -1);
  wheelX_ = a->getFloat("transparentwheelx", upx);
  wheelY_ = a->getFloat("transparentwheely", upy);
  defaultImageX_ = a->getFloat("defimgx", -1);
  defaultImageY_ = a->getFloat("defimgy", -1);
  showArtwork_ = a->getBool("showartwork", false);
  spinArtwork_ = a->getBool("spinartwork", false);
  clipArtwork_ = a->getBool("clipartwork", false);
  clipArtworkSize_ = a->getFloat("clipartworksize", 1);
  artwork_.refreshSize(width, height, scale);
  // The circular clip mask is redrawn at the new size on the next render.
  maskDirty_ = true;
}

double ZRNodeJogWheel::platterDegrees(double seconds, int rpm) {
  if (!std::isfinite(seconds)) seconds = 0;
  const double turns = rpm == kRpm33 ? seconds / 60 * 100 / 3 : seconds / 60 * rpm;
  // Keeping only the fraction of a turn bounds the result to 0..360, for negative times too: at
  // 33, 0.9 s is half a turn, giving 180 degrees, and -0.45 s is -0.25 turns, giving 270.
  return (turns - std::floor(turns)) * 360;
}

void ZRNodeJogWheel::updatePos(double seconds, int rpm) {
  double degrees = platterDegrees(seconds, rpm);
  if (positions_ > 1) {
    const double step = 360.0 / positions_;
    // Snaps down to a whole step: with 8 positions the step is 45, so 100 degrees shows as 90.
    degrees = std::floor(degrees / step) * step;
  }
  angle.store(degrees);
  rpm_.store(rpm);
}

double ZRNodeJogWheel::secondsForDegrees(double degrees) const {
  const int rpm = rpm_.load();
  // One turn is 60 / rpm seconds; a wheel told no speed turns as a 33 1/3 record.
  if (rpm == kRpm33 || rpm <= 0) return degrees / 6 * 3 / 100;
  // At 45 rpm one turn is 1.333 s, so 90 degrees is 0.333 s.
  return degrees / 6 / rpm;
}

bool ZRNodeJogWheel::executeAction(int code, int, float px, float py, int button, int, int, int, int, int,
                                   wchar_t, int) {
  // Codes numbered above the move event are refused, as is any event while the node is hidden.
  if (!shown || code > ZRNodeEventMove) return false;
  switch (code) {
    case ZRNodeEventPress:
      if (button == ZRButtonLeft) {
        pointerAngle_.store(getAngleOfLineWithHorizontalLine(width / 2, height / 2, px, py, true));
        callActionSlot(SlotPress, -1);
      }
      return true;
    case ZRNodeEventRelease:
      if (button == ZRButtonLeft) callActionSlot(SlotRelease, -1);
      return true;
    case ZRNodeEventMove: {
      if (!buttonDown[ZRButtonLeft]) return false;
      const double a = getAngleOfLineWithHorizontalLine(width / 2, height / 2, px, py, true);
      double d = pointerAngle_.load() - a;
      // The change is wrapped to -180..180 so crossing the zero line stays a small step: 350 then
      // 10 gives 340, which becomes -20.
      if (d > 180) d -= 360;
      if (d < -180) d += 360;
      pointerAngle_.store(a);
      if (moveSlot_ != nullptr) {
        // Rounded to whole frames; the pointer angle has already moved on, so a rounded-off
        // remainder is not carried into the next move.
        const int frames = static_cast<int>(lrint(secondsForDegrees(d) * kFramesPerSecond));
        moveSlot_(frames, pointerCoordinate(px), pointerCoordinate(py), button, actionCode, deck, this);
      }
      return true;
    }
    default:
      return true;
  }
}

void ZRNodeJogWheel::render(double dt, float x, float y) {
  if (!shown) return;
  const float platter = static_cast<float>(angle.load());
  const bool masked = maskx > -1 && masky > -1;
  ZRTexture* cover = artwork_.prepare(scale);
  if (showArtwork_) {
    const float turn = spinArtwork_ ? platter : 0;
    if (cover != nullptr && clipArtwork_) {
      createDrawContext(-1, -1);
      // The white circle is drawn into the node's own texture only when the size changed, the
      // content was invalidated or no texture exists yet, and it then serves as the mask for the
      // cover.
      if (maskDirty_ || contentInvalid || !texture) {
        maskDirty_ = false;
        drawContext->clear();
        drawContext->setFillColor(1, 1, 1, 1);
        drawContext->drawFilledCircle(width / 2, height / 2, std::max(width, height) / 2);
        updateTextureFromDrawContext();
      }
      cover->drawRectInRectWithMask(0, 0, width, height, x, y, texture.get(), 0, 0, nullptr, 0, 0,
                                    clipArtworkSize_, clipArtworkSize_, turn);
    } else if (cover != nullptr && masked) {
      float row = 0;
      ZRTexture* mask = skinImagePartAt(*this, masky, row);
      cover->drawRectInRectWithMask(0, 0, width, height, x, y, mask, maskx, row, nullptr, 0, 0, 1, 1, turn);
    } else if (cover != nullptr) {
      cover->drawRect(0, 0, width, height, x, y, 1, 1, 1, turn, 1);
    } else if (defaultImageX_ > -1 && defaultImageY_ > -1) {
      mainTexture_drawRect(defaultImageX_, defaultImageY_, width, height, x, y, 1, 1, 1, turn, 1);
    }
  }
  // The platter image is drawn after the cover, so it lies on top, and it is always turned by the
  // platter angle.
  if (masked) {
    float row = 0;
    ZRTexture* mask = skinImagePartAt(*this, masky, row);
    mainTexture_drawRectInRectWithMask(wheelX_, wheelY_, width, height, x, y, mask, maskx, row, nullptr, 0, 0,
                                       1, 1, platter);
  } else {
    mainTexture_drawRect(wheelX_, wheelY_, width, height, x, y, 1, 1, 1, platter, 1);
  }
  ZRDrawNode::render(dt, x, y);
}
