/*
 * Two display nodes: a deck waveform that scrolls past a fixed cursor column, and a still overview
 * of a whole track, both registered as control classes. Each frame, the scrolling node reads a
 * frame from its display source between beginRead and endRead. It turns frame positions into
 * points of 100 frames and fills three layer descriptions: all bands, low and high. A hash of all
 * that would be shown decides whether to draw again; a redraw lays out the columns, draws them
 * through strip_, and passes the pixels to a ring texture that can move by whole pixels, with
 * moves reported to a recording frame journal. The overview draws its peaks once when marked
 * dirty.
 */
#include "gui_nodes/zr_node_sound_display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/action_vocabulary.h"
#include "common/zr_parameter_list.h"
#include "common/zr_saturate.h"
#include "common/zr_texture.h"
#include "dsp/engine/sound_source.h"
#include "gui/zr_draw_context.h"
#include "gui/zr_waveform_strip.h"
#include "gui_nodes/zr_control_classes.h"
#include "opengl_directx/zr_frame_journal.h"

namespace {

// Display data holds one point per 100 frames, so frame 44100 is point 441.
constexpr int kFramesPerPoint = 100;

// The deck player as a display source.
class DeckDisplaySource : public ZRDeckDisplaySource {
 public:
  explicit DeckDisplaySource(CSoundSource* deck) : deck_(deck) {}
  void beginRead(ZRDeckDisplayFrame& f) override {
    // Pairs with StopUseDisplayData in endRead; render calls endRead after every beginRead.
    deck_->StartUseDisplayData();
    f.full = deck_->getDisplayArrayA();
    f.low = deck_->getDisplayArrayB();
    f.high = deck_->getDisplayArrayC();
    f.points = deck_->getDisplayPointCount();
    f.gain = deck_->getDisplayGain();
    f.position = deck_->GetCurrentPosSmoothed();
    f.length = deck_->GetLength();
    f.cue = deck_->getCuePos(-1);
    const TLoopInfo loop = deck_->GetLoopInfo();
    f.looping = loop.active;
    f.loopStartPending = loop.inMarked;
    f.loopIn = loop.start;
    f.loopOut = loop.end;
    // Only the magnitude is used, and during a bend the speed from before the bend.
    f.speed = std::fabs(deck_->IsBending() ? deck_->GetSpeedBeforeBend() : deck_->GetCurrentSpeed());
  }
  void endRead() override { deck_->StopUseDisplayData(); }
  CSoundSource* deck() const { return deck_; }

 private:
  CSoundSource* deck_;
};

ZRWaveformColor waveformColor(const ZRColorFloat& c) {
  return {c.r, c.g, c.b, c.a};
}

// Scales the colour channels and caps each at 1, keeping the alpha: 0.9 × 1.25 gives 1.
ZRColorFloat scaled(const ZRColorFloat& c, float factor) {
  return {std::min(1.0f, c.r * factor), std::min(1.0f, c.g * factor), std::min(1.0f, c.b * factor), c.a};
}

ZRDrawNode* createSoundDisplay(ZRNodeManager* manager, float scale, int id, int deck) {
  return new ZRNodeSoundDisplay(manager, nullptr, scale, id, deck, -1);
}

ZRDrawNode* createWaveform(ZRNodeManager* manager, float scale, int id, int deck) {
  return new ZRNodeWaveform(manager, nullptr, scale, id, deck, -1);
}

// Draws the node's drawing context as its texture at (x, y), at the drawing context's size (the controls'
// drawNodeTexture takes the texture's own size).
void drawContextTexture(ZRDrawNode& node, float x, float y) {
  if (!node.texture || !node.drawContext) return;
  // The size in points is the pixel size over the scale, e.g. 400 px at scale 2 draws 200 wide.
  const float w = static_cast<float>(node.drawContext->getPixelWidth()) / node.drawContext->getScale();
  const float h = static_cast<float>(node.drawContext->getPixelHeight()) / node.drawContext->getScale();
  node.texture->drawRectInRect(0, 0, w, h, x, y, -1, -1, 1, false, false);
}

}  // namespace

void registerWaveformDisplayClasses() {
  registerControlClass(ELEMENT_sounddisplay, &createSoundDisplay);
  registerControlClass(ELEMENT_waveform, &createWaveform);
}

// ---- the scrolling deck waveform
// ----------------------------------------------------------------------------

ZRNodeSoundDisplay::ZRNodeSoundDisplay(ZRNodeManager* manager, ZRDrawNode* parent, float scale, int id,
                                       int deck, int actionCode)
    : ZRDrawNode(manager, parent, scale, id, deck, actionCode) {
  // Four action slots (press and release for each button); every layer starts from the reset state
  // before any skin is read.
  setActionSlotCount(4);
  for (ZRWaveformPrivateData& layer : layers_) resetWaveformPrivateData(&layer);
  ZRDrawNode::refreshCoordinates(nullptr);
}

ZRNodeSoundDisplay::~ZRNodeSoundDisplay() = default;

void ZRNodeSoundDisplay::setCSoundSource(CSoundSource* deck) {
  // Passing null removes the source; render then draws nothing.
  if (deck == nullptr) {
    source_.store(nullptr);
    return;
  }
  // Wrappers stay alive as long as the node: the render thread may still hold the one shown before.
  for (const auto& wrapper : deckSources_) {
    auto* known = static_cast<DeckDisplaySource*>(wrapper.get());
    if (known->deck() == deck) {
      source_.store(known);
      return;
    }
  }
  deckSources_.push_back(std::make_unique<DeckDisplaySource>(deck));
  source_.store(deckSources_.back().get());
}

void ZRNodeSoundDisplay::setDisplaySource(ZRDeckDisplaySource* source) {
  // A source given here is not kept in deckSources_, so keeping it alive is up to the caller;
  // stores are atomic because render loads the pointer.
  source_.store(source);
}

void ZRNodeSoundDisplay::setZoom(int zoom) {
  zoom_.store(zoom);
}

void ZRNodeSoundDisplay::setPointerSlot(int slot, ZRPointerActionCallback fn) {
  // Only slots 0 to 2 exist; other numbers are ignored when set and give null when read.
  if (slot >= 0 && slot < 3) pointerSlots_[slot] = fn;
}

ZRPointerActionCallback ZRNodeSoundDisplay::getPointerSlot(int slot) const {
  return slot >= 0 && slot < 3 ? pointerSlots_[slot] : nullptr;
}

void ZRNodeSoundDisplay::refreshCoordinates(ZRParameterList* a) {
  ZRDrawNode::refreshCoordinates(a);
  if (a == nullptr) return;
  const ZRColorFloat black{0, 0, 0, 1};
  dataColor = a->getColorFloat("datacolor", &black);
  loopColor = a->getColorFloat("loopcolor", &black);
  cueColor = a->getColorFloat("cuecolor", &black);
  cursorColor = a->getColorFloat("cursorcolor", &black);
  dataFlashColor = a->getColorFloat("dataflashcolor", &black);
  drawMode_ = a->getInt("drawmode", -1);

  // Read before updateLayerGeometry, which uses it to place the cursor column.
  skinCursor_ = a->getInt("cursorpos", -1);
  ZRWaveformPrivateData& first = layers_[0];
  first.dataColor = waveformColor(dataColor);
  first.cueColor = waveformColor(cueColor);
  first.loopColor = waveformColor(loopColor);
  first.cursorColor = waveformColor(cursorColor);
  first.cursorHidden = a->getBool("dontshowcursor", false) ? 1 : 0;
  // Layers 1 and 2 take layer 0's colours, cursor setting and geometry; only their data colours
  // are set apart below, so this copy must come first.
  layers_[1] = first;
  layers_[2] = first;
  updateLayerGeometry();

  // Default band colours: datacolor divided by 1.35 and multiplied by 1.25, so a channel of 0.6
  // becomes about 0.444 and 0.75.
  const ZRColorFloat darker = scaled(dataColor, 1 / 1.35f);
  const ZRColorFloat brighter = scaled(dataColor, 1.25f);
  dataColor1 = a->getColorFloat("datacolor1", &darker);
  dataColor2 = a->getColorFloat("datacolor2", &dataColor);
  dataColor3 = a->getColorFloat("datacolor3", &brighter);
  layers_[0].dataColor = waveformColor(dataColor1);
  layers_[1].dataColor = waveformColor(dataColor2);
  layers_[2].dataColor = waveformColor(dataColor3);
  // Forces the next render to draw even if the signature is unchanged.
  redraw_ = 1;
}

void ZRNodeSoundDisplay::changeSize(float w, float h) {
  ZRDrawNode::changeSize(w, h);
  updateLayerGeometry();
  redraw_ = 1;
}

void ZRNodeSoundDisplay::updateLayerGeometry() {
  for (ZRWaveformPrivateData& layer : layers_) {
    layer.width = saturatedInt(width);
    layer.height = saturatedInt(height);
    // A display taller than wide runs vertically; x and y are swapped so each layer works in along
    // and across coordinates.
    layer.vertical = layer.width < layer.height;
    const int along = layer.vertical ? layer.height : layer.width;
    // A skin cursor position outside the display falls back to a third of the way along: 100 on a
    // 300-wide display.
    layer.cursorColumn = skinCursor_ < 0 || skinCursor_ >= along ? along / 3 : skinCursor_;
    layer.x = saturatedInt(layer.vertical ? y : x);
    layer.y = saturatedInt(layer.vertical ? x : y);
  }
}

// flashTimer_ below 0 means not flashing. Flashing starts when the track is at least one point
// long and at most kWarningPoints from its end. Layer 0 then alternates between the flash colour
// and dataColor1 every kFlashPeriod; subtracting the period keeps the rhythm. Leaving that zone,
// e.g. by seeking back, stops the flash and restores dataColor1.
void ZRNodeSoundDisplay::updateFlash(int rawLength, int lengthPoints, int positionPoints, float dt) {
  const int remaining = lengthPoints - positionPoints;
  if (flashTimer_ < 0) {
    if (rawLength >= kFramesPerPoint && remaining <= kWarningPoints) {
      flashTimer_ = 0;
      flashPhase_ = true;
      layers_[0].dataColor = waveformColor(dataFlashColor);
    }
    return;
  }
  flashTimer_ += dt;
  if (flashTimer_ >= kFlashPeriod) {
    flashTimer_ -= kFlashPeriod;
    layers_[0].dataColor = waveformColor(flashPhase_ ? dataColor1 : dataFlashColor);
    flashPhase_ = !flashPhase_;
  }
  if (rawLength < kFramesPerPoint || remaining > kWarningPoints) {
    flashTimer_ = -1;
    layers_[0].dataColor = waveformColor(dataColor1);
  }
}

uint64_t ZRNodeSoundDisplay::shownSignature(const ZRDeckDisplayFrame& f, int lengthPoints, int position,
                                            int cue, int zoom) const {
  // An xor-then-multiply byte hash. The array pointers are hashed as addresses, so a new array
  // changes the signature; their contents are added below.
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  };
  auto add = [&mix](const auto& value) { mix(&value, sizeof(value)); };
  add(f.full);
  add(f.low);
  add(f.high);
  add(f.points);
  add(f.gain);
  add(f.speed);
  add(f.looping);
  add(f.loopStartPending);
  add(f.loopIn);
  add(f.loopOut);
  add(lengthPoints);
  add(position);
  add(cue);
  add(zoom);
  add(drawMode_);
  for (const ZRWaveformPrivateData& layer : layers_) add(layer.dataColor);
  // The values the columns can reach: the cursor's side of the window and the rest, a column's worth of
  // points each (zoom times speed), with a column's margin either side for the window's alignment.
  const ZRWaveformPrivateData& shape = layers_[0];
  const int columns = shape.vertical ? shape.height : shape.width;
  // A speed that is zero, negative or not finite counts as 1, and it is capped at 1e6 so the
  // window stays bounded.
  const double speed = f.speed > 0 && std::isfinite(f.speed) ? std::min(f.speed, 1e6) : 1.0;
  const double perColumn = speed * std::max(zoom, 1);
  // Position 1000, cursor column 100, 300 columns, zoom 2 and speed 1 give 2 points per column and
  // a window from 1000 - 102 × 2 = 796 to 1000 + 202 × 2 = 1404, then clamped to the track.
  const double first = std::floor(position - (shape.cursorColumn + 2) * perColumn);
  const double last = std::ceil(position + (columns - shape.cursorColumn + 2) * perColumn);
  const int from = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(lengthPoints)));
  const int to = static_cast<int>(std::clamp(last, 0.0, static_cast<double>(lengthPoints)));
  for (const float* values : {f.full, f.low, f.high}) {
    if (values == nullptr) continue;
    // Word by word: a playing deck hashes a few thousand values per display and frame.
    for (int i = from; i < to; ++i) {
      uint32_t word = 0;
      // memcpy copies the float's bits into an integer without reading the float through an
      // integer pointer.
      std::memcpy(&word, values + i, sizeof(word));
      hash = (hash ^ word) * 1099511628211ull;
    }
  }
  return hash;
}

void ZRNodeSoundDisplay::render(double dt, float atX, float atY) {
  ZRDeckDisplaySource* source = source_.load();
  // Returns before beginRead, so a hidden or sourceless display never leaves the source's display
  // data in use.
  if (!shown || source == nullptr) return;
  ZRDeckDisplayFrame f;
  source->beginRead(f);
  // Lengths beyond the arrays (a track whose length changed while it decodes) are cut to the data held.
  const int lengthPoints = std::min(f.length / kFramesPerPoint, f.points);
  // Integer division, so a position of 199 frames is point 1.
  const int position = f.position / kFramesPerPoint;
  const int cue = f.cue / kFramesPerPoint;
  const int zoom = zoom_.load();
  for (int i = 0; i < 3; ++i) {
    ZRWaveformPrivateData& layer = layers_[i];
    // Layer 0 receives all three arrays and the loop details; layers 1 and 2 get only their own
    // band. A layer with no array gets length 0.
    layer.data = const_cast<float*>(i == 0 ? f.full : (i == 1 ? f.low : f.high));
    layer.secondData = i == 0 ? const_cast<float*>(f.low) : nullptr;
    layer.thirdData = i == 0 ? const_cast<float*>(f.high) : nullptr;
    layer.length = layer.data != nullptr ? lengthPoints : 0;
    layer.gain = f.gain;
    layer.position = position;
    layer.cuePosition = cue;
    layer.speed = f.speed;
    layer.mode = drawMode_;
    layer.zoom = zoom;
    layer.looping = i == 0 && f.looping ? 1 : 0;
    layer.loopStartPending = i == 0 && f.loopStartPending ? 1 : 0;
    layer.loopIn = i == 0 ? f.loopIn / kFramesPerPoint : 0;
    layer.loopOut = i == 0 ? f.loopOut / kFramesPerPoint : 0;
  }
  // Runs before the signature, which includes the layers' data colours, so each flash toggle
  // causes a redraw.
  updateFlash(f.length, lengthPoints, position, static_cast<float>(dt));
  // Redrawn when anything it shows differs from its last drawing; a still display (a paused deck, no
  // track) is not drawn again, so the frame stays the same and the render loop presents nothing. The
  // deck's analysis fills the arrays in place, so the values in view count as well as the positions.
  const uint64_t signature = shownSignature(f, lengthPoints, position, cue, zoom);
  // The first frame always draws.
  if (!haveSignature_ || signature != shownSignature_) redraw_ = 1;
  shownSignature_ = signature;
  haveSignature_ = true;

  ZRAdaptiveDrawingContext front(nullptr, atX, atY, width, height, layers_[0].vertical);
  bool moved = false;
  if (front.isUsingDrawContext()) {
    createDrawContext(-1, -1);
    if ((redraw_ != 0 || contentInvalid) && drawContext) {
      const std::vector<float>* shown[3] = {nullptr, nullptr, nullptr};
      // Layer 0 is always laid out; the others only when their band exists, recorded as bits 1, 2
      // and 4 in lastDrawnLayers_.
      layoutWaveformColumns(&layers_[0], columns_[0]);
      shown[0] = &columns_[0];
      lastDrawnLayers_ = 1;
      if (f.low != nullptr) {
        layoutWaveformColumns(&layers_[1], columns_[1]);
        shown[1] = &columns_[1];
        lastDrawnLayers_ |= 2;
      }
      if (f.high != nullptr) {
        layoutWaveformColumns(&layers_[2], columns_[2]);
        shown[2] = &columns_[2];
        lastDrawnLayers_ |= 4;
      }
      // The columns scrolled since the last drawing: drawnColumn_ going from 500 to 503 gives 3.
      // Both the strip and the ring receive this shift.
      const long long shift = layers_[0].drawnColumn - drawnColumn_;
      drawnColumn_ = layers_[0].drawnColumn;
      strip_.draw(*drawContext, layers_, shown, shift);
      updateWaveformDisplayExtras(drawContext.get(), &layers_[0]);
      if (!texture) texture.reset(ZRTexture::createTextureWithDefaultDevice(true, scale));
      if (texture) {
        // Invalid content makes the ring drop what it keeps.
        if (contentInvalid) ring_.forget();
        // The picture moved by whole pixels only at a whole-numbered scale.
        const float k = drawContext->getScale();
        // At scale 2 a shift of 3 columns is 6 px; at a scale such as 1.5, 0 px is passed.
        const long long pixels = std::round(k) == k ? shift * static_cast<long long>(k) : 0;
        ring_.update(*texture, drawContext->getDataAlwaysInRGBA(false), drawContext->getPixelWidth(),
                     drawContext->getPixelHeight(), layers_[0].vertical, pixels);
        moved = ring_.moved();
      }
      ++redraws_;
    }
    // The texture is drawn every frame, even when nothing was redrawn.
    if (texture && drawContext) {
      const float k = drawContext->getScale();
      const float w = static_cast<float>(drawContext->getPixelWidth()) / k;
      const float h = static_cast<float>(drawContext->getPixelHeight()) / k;
      ring_.draw(*texture, atX, atY, w, h);
      if (moved) noteRingMove(atX, atY, w, h);
    }
  }
  // endRead must follow every beginRead, whether or not anything was drawn.
  redraw_ = 0;
  source->endRead();
  ZRDrawNode::render(dt, atX, atY);
}

void ZRNodeSoundDisplay::noteRingMove(float atX, float atY, float w, float h) {
  ZRFrameJournal* journal = ZRFrameJournal::recording();
  // Runs only while a frame journal is recording and the texture has a positive scale, which the
  // division below needs.
  if (journal == nullptr || !texture || !(texture->getScale() > 0)) return;
  // The ring's pixels in points, as the texture draws them.
  const float k = texture->getScale();
  const bool vertical = layers_[0].vertical;
  std::vector<ZRFrameRect> fresh;
  for (const auto& [first, end] : ring_.freshLines()) {
    const float from = static_cast<float>(first) / k, to = static_cast<float>(end) / k;
    fresh.push_back(vertical ? ZRFrameRect{atX, atY + from, atX + w, atY + to}
                             : ZRFrameRect{atX + from, atY, atX + to, atY + h});
  }
  // The move is the ring's moved pixels in points, negated and placed on the display's axis: 6 px
  // at scale 2 is -3.
  const float along = -static_cast<float>(ring_.movedPixels()) / k;
  journal->noteMove(vertical ? 0 : along, vertical ? along : 0, fresh);
}

bool ZRNodeSoundDisplay::executeAction(int code, int, float px, float py, int button, int, int, int, int, int,
                                       wchar_t, int) {
  const int vertical = layers_[0].vertical ? 1 : 0;
  // Calls the pointer callback in that slot, if one is set, with the vertical flag and the pointer
  // position saturated to int.
  auto pointer = [&](int slot, int value, int b) {
    if (ZRPointerActionCallback fn = pointerSlots_[slot]) {
      fn(value, saturatedInt(px), saturatedInt(py), b, actionCode, deck, this);
    }
  };
  switch (code) {
    case ZRNodeEventPress:
      if (button == ZRButtonRight) callActionSlot(kSlotRightPress, -1);
      if (button == ZRButtonLeft) {
        callActionSlot(kSlotPress, -1);
        // A left press also starts a pointer drag.
        pointer(kPointerDragStart, vertical, ZRButtonLeft);
      }
      return true;
    case ZRNodeEventRelease:
      if (button == ZRButtonRight) callActionSlot(kSlotRightRelease, -1);
      if (button == ZRButtonLeft) callActionSlot(kSlotRelease, -1);
      return true;
    case ZRNodeEventMove:
      // Every move is sent to the drag-move callback, with whatever button is down.
      pointer(kPointerDragMove, vertical, button);
      return true;
    case ZRNodeEventDoubleClick:
    case ZRNodeEventEnter:
    case ZRNodeEventLeave:
    case ZRNodeEventDragEnter:
    case ZRNodeEventDragLeave:
      return true;
    default:
      return false;
  }
}

bool ZRNodeSoundDisplay::dropCallback(ZRDragDropPayload, float, float, bool) {
  return true;
}

// ---- the whole-track overview
// -------------------------------------------------------------------------------

ZRNodeWaveform::ZRNodeWaveform(ZRNodeManager* manager, ZRDrawNode* parent, float scale, int id, int deck,
                               int actionCode)
    : ZRDrawNode(manager, parent, scale, id, deck, actionCode) {
  setActionSlotCount(4);
  // Four slots, numbered as in executeAction below.
  ZRDrawNode::refreshCoordinates(nullptr);
}

void ZRNodeWaveform::refreshCoordinates(ZRParameterList* a) {
  ZRDrawNode::refreshCoordinates(a);
  if (a == nullptr) return;
  const ZRColorFloat black{0, 0, 0, 1};
  dataColor = a->getColorFloat("datacolor", &black);
  // The next render draws again with the new colour.
  dirty_ = true;
}

void ZRNodeWaveform::render(double dt, float atX, float atY) {
  if (shown) {
    createDrawContext(-1, -1);
    // Draws only when dirty or invalid and there are peaks; otherwise the texture from the last
    // drawing is reused.
    if ((dirty_ || contentInvalid) && peaks_ != nullptr && peakCount_ > 0 && drawContext) {
      updateWholeWaveformDisplay(drawContext.get(), saturatedInt(width), saturatedInt(height), peaks_,
                                 peakCount_, dataColor.r, dataColor.g, dataColor.b, dataColor.a, gain_);
      updateTextureFromDrawContext();
      dirty_ = false;
    }
    drawContextTexture(*this, atX, atY);
  }
  ZRDrawNode::render(dt, atX, atY);
}

bool ZRNodeWaveform::executeAction(int code, int, float px, float py, int button, int, int, int, int, int,
                                   wchar_t, int) {
  switch (code) {
    case ZRNodeEventPress:
    case ZRNodeEventRelease:
      if (button == ZRButtonLeft || button == ZRButtonRight) {
        const bool press = code == ZRNodeEventPress;
        // Left press 0, left release 1, right press 2, right release 3.
        callActionSlot(button == ZRButtonLeft ? (press ? 0 : 1) : (press ? 2 : 3), -1);
      }
      return true;
    case ZRNodeEventMove:
      // The move callback gets -1 as its value and the pointer position saturated to int.
      if (moveSlot_ != nullptr)
        moveSlot_(-1, saturatedInt(px), saturatedInt(py), button, actionCode, deck, this);
      return true;
    case ZRNodeEventDoubleClick:
    case ZRNodeEventEnter:
    case ZRNodeEventLeave:
      return true;
    default:
      return false;
  }
}
