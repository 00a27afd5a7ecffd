/*
 * Implements the skin side of the user actions. Each call turns an (action, deck) pair into a node
 * of the manager's node table through node(), downcasts that node to the control class the call
 * needs, and forwards the write or read to it. A missing node, or a node of another class, makes
 * setters do nothing and getters return their fallback. The focused list is kept in lastFocused_,
 * which each focusedList() call updates and checks against the current skin's nodes. Two drop
 * handlers load a dragged track into a deck or a sampler slot.
 */
#include "actions_dj/skin/zr_node_table_controls.h"

#include <cstdint>

#include "actions_dj/deck_loading.h"
#include "actions_dj/sampler_actions.h"
#include "common/action_ids.h"
#include "common/action_vocabulary.h"
#include "database/zr_database.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_sampler_player.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_drag_drop_track.h"
#include "gui_nodes/zr_node_artwork.h"
#include "gui_nodes/zr_node_back_image.h"
#include "gui_nodes/zr_node_beat_indicators.h"
#include "gui_nodes/zr_node_browser.h"
#include "gui_nodes/zr_node_button.h"
#include "gui_nodes/zr_node_drop_down.h"
#include "gui_nodes/zr_node_edit_text.h"
#include "gui_nodes/zr_node_grid.h"
#include "gui_nodes/zr_node_jog_wheel.h"
#include "gui_nodes/zr_node_play_live.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_node_rounded_progress.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_sound_display.h"
#include "gui_nodes/zr_node_text.h"
#include "gui_nodes/zr_node_vu_meter.h"
#include "opengl_directx/zr_video_preview_frame.h"

// The manager is only held; nothing here deletes it, so it must outlive the view.
ZRNodeTableControls::ZRNodeTableControls(ZRNodeManager* manager) : manager_(manager) {}

// Slots are laid out in rows of CACTION_NODE_STRIDE, one row per deck, starting with the deck-less
// row: deck -1 reads slot action, deck 0 slot action + stride, deck 1 slot action + 2 × stride. An
// action outside [0, CACTION_COUNT), a deck outside -1..1 or no manager gives null, which callers
// treat as an absent control.
ZRDrawNode* ZRNodeTableControls::node(int action, int deck) const {
  if (manager_ == nullptr || action < 0 || action >= CACTION_COUNT || deck < -1 || deck > 1) return nullptr;
  return manager_->getNodeAt(action + CACTION_NODE_STRIDE * (deck + 1));
}

// The classes are tried in this order and the first match takes the caption; a node of none of the
// four keeps its caption.
void ZRNodeTableControls::setCaption(int action, int deck, const ZRString& text) {
  ZRDrawNode* n = node(action, deck);
  if (auto* label = dynamic_cast<ZRNodeText*>(n)) {
    label->setCaption(text);
  } else if (auto* button = dynamic_cast<ZRNodeButton*>(n)) {
    button->setCaption(text);
  } else if (auto* dropDown = dynamic_cast<ZRNodeDropDown*>(n)) {
    dropDown->setCaption(text);
  } else if (auto* edit = dynamic_cast<ZRNodeEditText*>(n)) {
    edit->setCaption(text);
  }
}

void ZRNodeTableControls::setPos(int action, int deck, int position, bool notify) {
  if (auto* slider = dynamic_cast<ZRNodeSliderKnob*>(node(action, deck))) slider->SetPos(position, notify);
}

// fallback is what the caller gets when the slot holds no slider or knob.
int ZRNodeTableControls::getPos(int action, int deck, int fallback) {
  auto* slider = dynamic_cast<ZRNodeSliderKnob*>(node(action, deck));
  return slider != nullptr ? slider->GetPos() : fallback;
}

void ZRNodeTableControls::setMax(int action, int deck, int maximum) {
  if (auto* slider = dynamic_cast<ZRNodeSliderKnob*>(node(action, deck))) slider->SetMax(maximum);
}

void ZRNodeTableControls::setRange(int action, int deck, int minimum, int maximum) {
  if (auto* slider = dynamic_cast<ZRNodeSliderKnob*>(node(action, deck))) slider->setRange(minimum, maximum);
}

void ZRNodeTableControls::setSwitched(int action, int deck, bool on, bool notify) {
  if (auto* button = dynamic_cast<ZRNodeButton*>(node(action, deck))) button->setSwitched(on, notify);
}

// An absent button reads as off.
bool ZRNodeTableControls::getSwitched(int action, int deck) {
  auto* button = dynamic_cast<ZRNodeButton*>(node(action, deck));
  return button != nullptr && button->getSwitched();
}

void ZRNodeTableControls::setMouseOverBlocked(int action, int deck, bool on) {
  if (auto* button = dynamic_cast<ZRNodeButton*>(node(action, deck))) button->setMouseOverBlocked(on);
}

void ZRNodeTableControls::selectItem(int action, int deck, int index, bool notify) {
  if (auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck))) list->setSelected(index, notify);
}

void ZRNodeTableControls::openItems(int action, int deck) {
  // The list's menu is made on the main thread by the node itself.
  if (auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck))) list->triggerSelection(-1);
}

void ZRNodeTableControls::setData(int action, int deck, const float* values, int count, float scale) {
  if (auto* slider = dynamic_cast<ZRNodeSliderKnob*>(node(action, deck)))
    slider->updateData(values, count, scale);
}

void ZRNodeTableControls::setProgress(int action, int deck, float share) {
  if (auto* ring = dynamic_cast<ZRNodeRoundedProgress*>(node(action, deck))) ring->updatePos(share);
}

void ZRNodeTableControls::setArtwork(int action, int deck, const ZRString& path, const ZRString& imageUrl) {
  auto* image = dynamic_cast<ZRArtworkNode*>(node(action, deck));
  if (image == nullptr) return;
  // Path and URL both empty clears the image; if either is set, both are handed to the node.
  if (path.empty() && imageUrl.empty()) {
    image->clearArtworkImage();
  } else {
    image->setArtworkImage(path, imageUrl);
  }
}

// Reads 0 when the slot holds no waveform display.
int ZRNodeTableControls::getZoom(int action, int deck) {
  auto* wave = dynamic_cast<ZRNodeSoundDisplay*>(node(action, deck));
  return wave != nullptr ? wave->getZoom() : 0;
}

void ZRNodeTableControls::setZoom(int action, int deck, int zoom) {
  if (auto* wave = dynamic_cast<ZRNodeSoundDisplay*>(node(action, deck))) wave->setZoom(zoom);
}

// A drop-down item's parameter is its int carried in the item's pointer.
void ZRNodeTableControls::setItems(int action, int deck, const std::vector<std::pair<ZRString, int>>& items) {
  auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck));
  if (list == nullptr) return;
  // The old items are dropped first, so the list ends up with exactly the given items, in the
  // given order.
  list->clearItems();
  // Each int is widened to intptr_t before it becomes a pointer, so negative values survive the
  // round trip: -1 goes in as a pointer, and getSelected turns it back into -1.
  for (const auto& [text, param] : items)
    list->addItem(text, reinterpret_cast<void*>(static_cast<intptr_t>(param)));
}

// Matches an item by the same packing as setItems and passes false for notify, unlike selectItem,
// which passes the caller's notify.
void ZRNodeTableControls::selectByParam(int action, int deck, int param) {
  if (auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck)))
    list->setSelectedByParam(reinterpret_cast<void*>(static_cast<intptr_t>(param)), false);
}

void ZRNodeTableControls::selectByText(int action, int deck, const ZRString& text) {
  if (auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck))) list->setSelected(text, false);
}

bool ZRNodeTableControls::getSelected(int action, int deck, ZRString* text, int* param) {
  auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck));
  // With no drop-down or no selected item (index below 0) the call returns false and leaves text
  // and param as they were.
  if (list == nullptr || list->getSelected() < 0) return false;
  if (text != nullptr) *text = list->getCaption();
  // Narrowing back through intptr_t undoes the packing done in setItems.
  if (param != nullptr) *param = static_cast<int>(reinterpret_cast<intptr_t>(list->getSelectedParam()));
  return true;
}

void ZRNodeTableControls::setTableFont(int action, int deck, int step) {
  if (auto* table = dynamic_cast<ZRNodePlaylist*>(node(action, deck))) table->adjustFont(step, false);
}

void ZRNodeTableControls::setTableDisplayMode(int action, int deck, int mode) {
  if (auto* table = dynamic_cast<ZRNodePlaylist*>(node(action, deck))) table->setDisplayMode(mode);
}

void ZRNodeTableControls::expandBrowserSpecialNode(int action, int deck, int specialType, bool expand) {
  if (auto* browser = dynamic_cast<ZRNodeBrowser*>(node(action, deck)))
    browser->expandOrCollapseSpecialNode(specialType, expand);
}

void ZRNodeTableControls::removeBrowserPlugin(int action, int deck, int pluginId) {
  if (auto* browser = dynamic_cast<ZRNodeBrowser*>(node(action, deck))) browser->removePlugin(pluginId);
}

bool ZRNodeTableControls::isNode(const ZRDrawNode* candidate, int action, int deck) {
  return candidate != nullptr && candidate == node(action, deck);
}

ZRList* ZRNodeTableControls::focusedList() {
  // Each call polls both tables, and a table that holds the focus now replaces the remembered one.
  // The last table seen with focus is therefore kept after the focus moves elsewhere. If both
  // report focus, the side list wins because it is checked second.
  for (int action : {ACT_playlist, ACT_sidelist}) {
    auto* table = dynamic_cast<ZRNodePlaylist*>(node(action, -1));
    if (table != nullptr && table->hasKeyboardFocus()) lastFocused_.store(table);
  }
  ZRNodePlaylist* table = lastFocused_.load();
  // Only a table of the current skin (a reloaded skin made new nodes).
  if (table == nullptr || (table != node(ACT_playlist, -1) && table != node(ACT_sidelist, -1)))
    return nullptr;
  return table->getList();
}

// Null when the skin has no side list table.
ZRList* ZRNodeTableControls::sideList() {
  auto* table = dynamic_cast<ZRNodePlaylist*>(node(ACT_sidelist, -1));
  return table != nullptr ? table->getList() : nullptr;
}

ZRList* ZRNodeTableControls::playlistList() {
  auto* table = dynamic_cast<ZRNodePlaylist*>(node(ACT_playlist, -1));
  return table != nullptr ? table->getList() : nullptr;
}

bool ZRNodeTableControls::playlistHasFocus() {
  auto* table = dynamic_cast<ZRNodePlaylist*>(node(ACT_playlist, -1));
  return table != nullptr && table->hasKeyboardFocus();
}

// False when there is no manager; otherwise the manager's dontUsePercentOnPitch flag.
bool ZRNodeTableControls::pitchWithoutPercent() {
  return manager_ != nullptr && manager_->dontUsePercentOnPitch;
}

void ZRNodeTableControls::setVideoFader(double position) {
  SetVideoFader(position);
}

// -1 is returned both when there is no drop-down and when nothing is selected.
int ZRNodeTableControls::getSelectedIndex(int action, int deck) {
  auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck));
  return list != nullptr ? list->getSelected() : -1;
}

int ZRNodeTableControls::getItemCount(int action, int deck) {
  auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck));
  return list != nullptr ? list->getTotalItems() : 0;
}

void ZRNodeTableControls::selectIndex(int action, int deck, int index, bool notify) {
  if (auto* list = dynamic_cast<ZRNodeDropDown*>(node(action, deck))) list->setSelected(index, notify);
}

// Runs the slider's own event handling with a MIDI control-change event carrying value, so the
// move takes the same path as a controller's knob; the deck goes along as the event's last
// argument.
void ZRNodeTableControls::moveAsController(int action, int deck, int value) {
  if (auto* slider = dynamic_cast<ZRNodeSliderKnob*>(node(action, deck))) {
    slider->executeActionInternal(ZRNodeEventMidi, ZRMidiControlChange, 0, 0, 0, 0, 0, 0, 0, value, 0, deck);
  }
}

void ZRNodeTableControls::sendAsController(int action, int deck, int status, int value) {
  // Channel and number -1: no real MIDI message, so no learned shortcut is matched against it.
  if (ZRDrawNode* n = node(action, deck))
    n->executeActionInternal(ZRNodeEventMidi, status, 0, 0, ZRButtonNone, -1, 0, -1, -1, value, L' ', deck);
}

bool ZRNodeTableControls::hasControl(int action, int deck) {
  return node(action, deck) != nullptr;
}

// manager_ is reached only after node() returned a node, which it does only when there is a
// manager, so a view without a manager reports no focus.
bool ZRNodeTableControls::hasFocus(int action, int deck) {
  ZRDrawNode* n = node(action, deck);
  return n != nullptr && n == manager_->getKBFocusNode();
}

void ZRNodeTableControls::focus(int action, int deck) {
  if (ZRDrawNode* n = node(action, deck)) manager_->changeKBFocusToNode(n);
}

// A table and a browser each take the cursor move; a node of neither class ignores it.
void ZRNodeTableControls::moveCursor(int action, int deck, int delta) {
  ZRDrawNode* n = node(action, deck);
  if (auto* table = dynamic_cast<ZRNodePlaylist*>(n)) table->moveCursor(delta);
  if (auto* browser = dynamic_cast<ZRNodeBrowser*>(n)) browser->moveCursor(delta);
}

void ZRNodeTableControls::expandAtCursor(int action, int deck) {
  if (auto* browser = dynamic_cast<ZRNodeBrowser*>(node(action, deck))) browser->expandAtCursor();
}

void ZRNodeTableControls::clickGridCell(int action, int deck, int row, int column) {
  if (auto* grid = dynamic_cast<ZRNodeGrid*>(node(action, deck))) grid->clickOnCell(row, column);
}

// Sets the cell directly, passing false as the grid's last argument, whereas clickGridCell runs
// the grid's click on the cell.
void ZRNodeTableControls::setGridCell(int action, int deck, int row, int column, bool on) {
  if (auto* grid = dynamic_cast<ZRNodeGrid*>(node(action, deck))) grid->setCell(row, column, on, false);
}

bool FDeck_DropItem(ZRDrawNode* node, ZRDragDropPayload payload, float, float, bool testOnly) {
  // A list row brings its key adjustment; a bare track id plays at the track's own key.
  const ZRDragDropTrack* row = ZRDragDropTrack::from(payload);
  const ZRDragDropTrackId* bare = ZRDragDropTrackId::from(payload);
  // Either payload kind is accepted. A payload of neither kind, or a missing node, refuses the
  // drop before testOnly is looked at.
  if ((row == nullptr && bare == nullptr) || node == nullptr) return false;
  // A test drop ends here, accepted, before anything is loaded.
  if (testOnly) return true;
  // A bare id loads with key adjustment 0; a row loads its track id with its keyAdjust into the
  // node's deck.
  if (bare != nullptr) return FDeck_LoadTrackId(bare->getTrackId(), 0, node->deck);
  const TZRListTrack track = row->getTrack();
  return FDeck_LoadTrackId(track.trackId, track.keyAdjust, node->deck);
}

bool FSampler_DropItem(ZRDrawNode* node, ZRDragDropPayload payload, float, float, bool testOnly) {
  const ZRDragDropTrack* track = ZRDragDropTrack::from(payload);
  if (track == nullptr || node == nullptr) return false;
  // The slot is the node's action code. A missing player, or one that is recording, refuses the
  // drop. This check comes before testOnly, so a test drop over a recording slot is refused too.
  ZRSamplerPlayer* player = samplerAt(node->actionCode);
  if (player == nullptr || player->isRecording()) return false;
  if (testOnly) return true;
  return samplerLoadTrackId(node->actionCode, track->getTrack().trackId);
}

void ZRNodeTableControls::setIndicator(int action, int deck, float value) {
  ZRDrawNode* n = node(action, deck);
  // A beat-position node takes the value truncated toward zero (2.7 gives 2, -1.5 gives -1); a
  // beat-difference node takes the float unchanged.
  if (auto* beat = dynamic_cast<ZRNodeBeatPos*>(n)) beat->updatePos(static_cast<int>(value));
  if (auto* diff = dynamic_cast<ZRNodeBeatDiff*>(n)) diff->updatePos(value);
}

void ZRNodeTableControls::setMeter(int action, int deck, float level, bool decibels) {
  auto* meter = dynamic_cast<ZRNodeVUMeter*>(node(action, deck));
  if (meter == nullptr) return;
  if (decibels) {
    meter->setValueDB(level);
  } else {
    meter->setValue(level);
  }
}

float ZRNodeTableControls::getMeterDb(int action, int deck) {
  auto* meter = dynamic_cast<ZRNodeVUMeter*>(node(action, deck));
  // Reads -90 dB when there is no meter.
  return meter != nullptr ? meter->getValueDB() : -90.0f;
}

void ZRNodeTableControls::setShown(int action, int deck, bool shown) {
  if (ZRDrawNode* n = node(action, deck)) n->show(shown, false);
}

void ZRNodeTableControls::setRotation(int action, int deck, float degrees) {
  // rotation is an atomic field and is written with store(), as this setter may run on the render
  // thread.
  if (auto* image = dynamic_cast<ZRNodeBackImage*>(node(action, deck))) image->rotation.store(degrees);
}

void ZRNodeTableControls::setWheel(int action, int deck, double seconds, int rpm) {
  if (auto* wheel = dynamic_cast<ZRNodeJogWheel*>(node(action, deck))) wheel->updatePos(seconds, rpm);
}

void ZRNodeTableControls::setPlaying(int action, int deck, bool playing) {
  if (auto* indicator = dynamic_cast<ZRNodePlayLive*>(node(action, deck))) indicator->updateState(playing);
}

void ZRNodeTableControls::setTrackMarkers(int action, int deck, TTrackMarker* markers, int count) {
  auto* position = dynamic_cast<ZRNodeSliderKnob*>(node(action, deck));
  // Without a position slider, no marker is coloured or shown.
  if (position == nullptr) return;
  // Marker colours come from the same deck's waveform display (ACT_sd_deck); without one, the
  // markers go to the slider with the colours they already hold.
  if (auto* display = dynamic_cast<ZRNodeSoundDisplay*>(node(ACT_sd_deck, deck))) {
    for (int i = 0; i < count; i++) {
      const ZRColorFloat* colour = nullptr;
      int style = 1;
      // kind picks the colour: 1 and 2 take the cursor colour, 4 the cue colour, 8 the cue colour
      // with pen width 2, and 16, 32, 64 and 128 the loop colour; any other recoloured marker gets
      // pen width 1.
      switch (markers[i].kind) {
        case 1:
        case 2:
          colour = &display->cursorColor;
          break;
        case 4:
          colour = &display->cueColor;
          break;
        case 8:
          colour = &display->cueColor;
          style = 2;
          break;
        case 16:
        case 32:
        case 64:
        case 128:
          colour = &display->loopColor;
          break;
        default:
          break;
      }
      // Markers of any other kind keep their own colour and pen width.
      if (colour == nullptr) continue;
      // The caller's array is overwritten in place before it is handed to the slider.
      markers[i].r = colour->r;
      markers[i].g = colour->g;
      markers[i].b = colour->b;
      markers[i].a = colour->a;
      markers[i].penWidth = style;
    }
  }
  position->updateMarkersDisplayData(markers, count);
}

void ZRNodeTableControls::initialiseHiddenLists() {
  for (int action : {ACT_browser, ACT_playlist, ACT_sidelist}) {
    ZRDrawNode* n = node(action, -1);
    // Only nodes that are hidden, by themselves or through a parent, are forced to initialise;
    // nodes that are shown are left alone.
    if (n == nullptr || n->getIsShownAndTestParentsToo()) continue;
    if (auto* table = dynamic_cast<ZRNodePlaylist*>(n)) table->forceInitWhenNotVisible();
    if (auto* browser = dynamic_cast<ZRNodeBrowser*>(n)) browser->forceInitWhenNotVisible();
  }
}

// The browser holds the special lists; with no browser in the skin, every type gives null.
ZRList* ZRNodeTableControls::specialList(int specialType) {
  auto* browser = dynamic_cast<ZRNodeBrowser*>(node(ACT_browser, -1));
  return browser != nullptr ? browser->getSpecialList(specialType) : nullptr;
}
