/*
 * Turns mouse, MIDI and shortcut events into calls of the button's action slots, keeping a
 * switched state that only toggles in switch mode. refreshCoordinates reads the style and colours
 * and then sets configured_; until that flag is set, markCaptionDirty drops its marks. render
 * picks the skin part and caption colour from the pressed, hovered and switched state, and redraws
 * the caption texture only when the text, the content or the colour has changed.
 */
#include "gui_nodes/zr_node_button.h"

#include "common/zr_parameter_list.h"
#include "gui/zr_draw_context.h"

namespace {

// Exact float equality on all four channels; drawnColor_ starts at -1 in each, so the first
// comparison always differs.
bool sameColor(const ZRColorFloat& a, const ZRColorFloat& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

ZRNodeButton::ZRNodeButton(ZRNodeManager* manager, float scale, int id, int deck)
    : ZRDrawNode(manager, nullptr, scale, id, deck, -1) {
  setActionSlotCount(SlotCount);
  totalShortcutsKB = 1;
  totalShortcutsMIDI = 1;
  canUseLearn = true;
}

void ZRNodeButton::refreshCoordinates(ZRParameterList* a) {
  if (a == nullptr) return;
  ZRDrawNode::refreshCoordinates(a);
  switchMode_.store(a->getBool("isswitch", false));
  labelShown_.store(a->getBool("showlabel", false));
  style_.read(*a, textAlignCenter);
  // Defaults chain: with neither attribute set, the pressed and switched colours both equal the
  // font colour.
  fontColorPressed_ = a->getColorFloat("fontcolorpressed", &style_.fontColor);
  fontColorSwitched_ = a->getColorFloat("fontcolorswitched", &fontColorPressed_);
  mouseOverEnabled_ = !a->getBool("mouseoverdisabled", false);
  const ZRString caption = a->getStr("caption", ZRString());
  // An empty or missing caption keeps the current text and label flag.
  if (!caption.empty()) setCaption(caption);
  // Set before markDirty so that later markCaptionDirty calls take effect; the dirty mark redraws
  // the caption in the new style.
  configured_.store(true);
  caption_.markDirty();
}

void ZRNodeButton::setCaption(const ZRString& text) {
  // Showing the label happens even for empty text.
  labelShown_.store(true);
  caption_.set(text);
}

void ZRNodeButton::setSwitchMode(bool on) {
  switchMode_.store(on);
  switched_.store(false);
  markCaptionDirty();
}

void ZRNodeButton::setSwitched(bool state, bool notify) {
  // The GUI tick gives many buttons their state at every frame: the caption is drawn again only when the
  // state changes, or an idle window would redraw and present those buttons over and over.
  bool before = false;
  if (switchMode_.load() || !shown) {
    // Example: in switch mode with switched_ false, setSwitched(true, false) gets before false, so
    // the caption is marked dirty.
    before = switched_.exchange(state);
    if (notify) {
      callWithState(SlotPress);
      callWithState(SlotRelease);
    }
  } else {
    // A shown push button ignores the requested state; the comparison below uses false.
    before = switched_.exchange(false);
    state = false;
  }
  if (before != state) markCaptionDirty();
}

bool ZRNodeButton::getSwitched() const {
  if (!switchMode_.load() && shown) return false;
  return switched_.load();
}

void ZRNodeButton::markCaptionDirty() {
  // Before configuration there is no style to draw with, and refreshCoordinates marks the caption
  // dirty itself.
  if (configured_.load()) caption_.markDirty();
}

void ZRNodeButton::callWithState(int slot) {
  callActionSlot(slot, switched_.load() ? 1 : 0);
}

void ZRNodeButton::pressWithToggle(int slot) {
  // The toggle happens first, so the slot receives the new state.
  if (switchMode_.load()) switched_.store(!switched_.load());
  callWithState(slot);
}

bool ZRNodeButton::executeAction(int code, int value, float, float, int button, int, int, int, int,
                                 int midiValue, wchar_t, int) {
  if (!enabled) return false;
  switch (code) {
    case ZRNodeEventPress:
      // Other buttons call no slot but still mark the caption dirty and consume the event.
      if (button == ZRButtonLeft) pressWithToggle(SlotPress);
      if (button == ZRButtonRight) pressWithToggle(SlotRightPress);
      markCaptionDirty();
      return true;
    case ZRNodeEventRelease:
      if (button == ZRButtonLeft) callWithState(SlotRelease);
      if (button == ZRButtonRight) callWithState(SlotRightRelease);
      markCaptionDirty();
      return true;
    case ZRNodeEventDoubleClick:
      callWithState(SlotDoubleClick);
      markCaptionDirty();
      return true;
    case ZRNodeEventEnter:
    case ZRNodeEventLeave:
    case ZRNodeEventMove:
      return true;
    case ZRNodeEventMidi:
      // value is the message kind, midiValue the velocity or controller value. A control change presses and
      // releases without toggling.
      switch (midiButtonGesture(value, midiValue)) {
        case ZRMidiButtonGesture::Press:
          pressWithToggle(SlotPress);
          break;
        case ZRMidiButtonGesture::Release:
          callWithState(SlotRelease);
          break;
        case ZRMidiButtonGesture::PressAndRelease:
          callWithState(SlotPress);
          callWithState(SlotRelease);
          break;
        case ZRMidiButtonGesture::None:
          break;
      }
      return true;
    case ZRNodeEventShortcut:
      // A shortcut is a full click, so in switch mode press and release both carry the toggled
      // state.
      pressWithToggle(SlotPress);
      callWithState(SlotRelease);
      return true;
    default:
      return false;
  }
}

void ZRNodeButton::render(double dt, float x, float y) {
  if (!shown) {
    ZRDrawNode::render(dt, x, y);
    return;
  }
  const bool pressed = buttonDown[ZRButtonLeft] || buttonDown[ZRButtonRight];
  const bool hovered = (mouseInside && mouseOverEnabled_) || mouseOverForced_.load();
  const bool on = switchMode_.load() && switched_.load();
  float sx = upx, sy = upy;
  ZRColorFloat color = style_.fontColor;
  if (on) {
    // Each coordinate picks the pressed part first, then the hovered one, then the resting one.
    sx = pressed ? downselx : hovered ? overselx : selx;
    sy = pressed ? downsely : hovered ? oversely : sely;
    color = fontColorSwitched_;
  } else {
    sx = pressed ? downx : hovered ? overx : upx;
    sy = pressed ? downy : hovered ? overy : upy;
    // Only a push button takes the pressed colour; a switch that is off keeps fontColor while
    // held.
    if (!switchMode_.load() && pressed) color = fontColorPressed_;
  }
  drawSkinPartUnlessInPlace(*this, sx, sy, width, height, x, y);

  if (labelShown_.load()) {
    createDrawContext(-1, -1);
    bool dirty = false;
    const ZRString caption = caption_.take(dirty);
    // A colour change alone also forces a redraw, since MIDI or setters can change the state
    // without touching the text.
    if (dirty || contentInvalid || !texture || !sameColor(color, drawnColor_)) {
      drawnColor_ = color;
      style_.clearBackground(*drawContext, width, height);
      drawContext->setFontColor(color.r, color.g, color.b, color.a);
      drawContext->drawText(0, 0, caption, style_.fontName, style_.fontSize, style_.fontStyle,
                            style_.fontAlign, static_cast<int>(width), static_cast<int>(height));
      updateTextureFromDrawContext();
    }
    drawNodeTexture(*this, x, y);
  }
  // The base render runs after the button's own drawing on both paths.
  ZRDrawNode::render(dt, x, y);
}
