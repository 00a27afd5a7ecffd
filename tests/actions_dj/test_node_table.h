/*
 * Keeps each control's state in one map keyed by the combined action and deck index, guarded by
 * one mutex. Setters write under the mutex and getters return copies. The slot-calling paths
 * release the mutex before running an action function, so a function that calls back into the
 * table does not block on it. Slots are dispatched through the action table's binding lookup; an
 * action with no row for a slot does nothing. A control gets the defaults of Control on first
 * touch, except the ranges the constructor sets, and some focus, cursor and grid calls do nothing
 * and give fixed answers.
 */
#pragma once
// A node table for the user actions without a display: one control per action and deck (the table index
// action + 727 x (deck + 1)), keeping a caption, a position in its range, a switched state, a data row and
// a zoom, and calling the functions of the action table as the skin controls do: a slider's change slot on
// every position change, its track slot only with notification; a switch button's press and release slots
// when switched with notification. Tests read back what the actions showed.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "actions_dj/action_controls.h"
#include "actions_dj/dj_action_table.h"
#include "common/action_ids.h"
#include "common/action_vocabulary.h"

namespace orvel_test {

class TestNodeTable : public ZRActionControls {
 public:
  struct Control {
    std::string caption;
    // The wide default range lets a control that no one has set up take nearly any position
    // without clamping.
    int position = 0, minimum = -100000, maximum = 100000;
    bool switched = false;
    int dataCount = -1;  // -1: never set; 0: cleared
    int zoom = 0;
    std::string artwork;
    float indicator = 0;
    // Counts every setCaption call, including calls that repeat the same text, so tests can see
    // whether an action wrote at all.
    int captionWrites = 0;
    bool lit = false;                                // a button's blocked mouse-over look
    std::vector<std::pair<std::string, int>> items;  // a drop-down's (text, parameter)
    int selected = -1;                               // the selected item, -1: none
    int tableFont = 0, tableMode = -1;
    std::map<int, bool> expanded;  // the browser's special nodes
    std::vector<int> removedPlugins;
    int opened = 0;
    // Changes only through setMeter with decibels; linear levels leave it at this floor.
    float meterDb = -90;
    bool shown = true, playing = false;
    double wheelSeconds = 0;
  };

  TestNodeTable() {
    // The ranges the binding gives the controls the tests move.
    for (int deck = 0; deck < 2; ++deck) {
      for (int a : {ACT_deck_eq_low, ACT_deck_eq_mid, ACT_deck_eq_high, ACT_deck_gain})
        range(a, deck, -120, 120, 0);
      // Volume starts at the top of its range, so a fresh deck is at full level.
      range(ACT_deck_volume, deck, 0, 127, 127);
      range(ACT_deck_cutoff_filter, deck, -64, 0, 0);
      range(ACT_deck_pitch, deck, -1600, 1600, 0);
      range(ACT_deck_pitch_key, deck, -48, 48, 0);
      // A zero-width range clamps every position to 0 until setMax or setRange widens it.
      range(ACT_deck_pos, deck, 0, 0, 0);
      at(ACT_sd_deck, deck).zoom = 8;
    }
    // Deck -1 makes the index the bare action number, which the crossfaders share for both decks.
    for (int a : {ACT_crossfader, ACT_cf_audio, ACT_cf_video, ACT_cf_video_alt}) range(a, -1, 0, 127, 63);
  }

  // For example, deck 0 gives action plus one stride and deck 1 gives action plus two strides, so
  // the two decks never collide with the deck -1 controls.
  static int index(int action, int deck) { return action + CACTION_NODE_STRIDE * (deck + 1); }

  // operator[] inserts a default Control when none exists, so reading an untouched control creates
  // it. The copy is returned so that callers read it after the lock is released.
  Control get(int action, int deck) {
    std::lock_guard guard(lock);
    return controls[index(action, deck)];
  }
  std::string caption(int action, int deck) { return get(action, deck).caption; }

  // A user's move of a slider: position, then the change and track slots.
  void userMoves(int action, int deck, int position) { setPos(action, deck, position, true); }
  // A user's press of a switch button: toggles, then press and release slots.
  void userToggles(int action, int deck) {
    // The read and the write take the lock separately, so the toggle is based on the state seen
    // when the read happened.
    const bool on = !getSwitched(action, deck);
    setSwitched(action, deck, on, true);
  }
  // A user's press of a push button: press slot, then release slot, with value 0.
  void userClicks(int action, int deck) {
    call(action, deck, ZRDjSlot::Press, 0);
    call(action, deck, ZRDjSlot::Release, 0);
  }

  // The text is converted before the lock is taken, so the mutex is held only for the store.
  void setCaption(int action, int deck, const ZRString& text) override {
    char utf8[4096];
    text.toUTF8(utf8, sizeof utf8);
    std::lock_guard guard(lock);
    Control& c = controls[index(action, deck)];
    c.caption = utf8;
    ++c.captionWrites;
  }
  void setPos(int action, int deck, int position, bool notify) override {
    int value;
    {
      std::lock_guard guard(lock);
      Control& c = controls[index(action, deck)];
      // For example, a volume move to 200 on the 0..127 range stores 127, and the slots receive
      // 127, not 200.
      c.position = std::clamp(position, c.minimum, c.maximum);
      value = c.position;
    }
    // The lock is already released here because the change slot runs action code.
    call(action, deck, ZRDjSlot::Change, value);
    if (notify) call(action, deck, ZRDjSlot::Track, value);
  }
  int getPos(int action, int deck, int fallback) override {
    std::lock_guard guard(lock);
    auto it = controls.find(index(action, deck));
    // Unlike get, this uses find, so an untouched control is not created and the caller's fallback
    // is returned.
    return it == controls.end() ? fallback : it->second.position;
  }
  void setMax(int action, int deck, int maximum) override {
    std::lock_guard guard(lock);
    // The current position is not reclamped, so it can exceed the new maximum until the next
    // setPos.
    controls[index(action, deck)].maximum = maximum;
  }
  void setRange(int action, int deck, int minimum, int maximum) override {
    std::lock_guard guard(lock);
    // Keeps the current position but clamps it into the new bounds.
    range(action, deck, minimum, maximum, controls[index(action, deck)].position);
  }
  void setItems(int action, int deck, const std::vector<std::pair<ZRString, int>>& items) override {
    std::lock_guard guard(lock);
    Control& c = controls[index(action, deck)];
    c.items.clear();
    // Replacing the items leaves selected unchanged, so it may point past the new list;
    // getSelected checks for that.
    for (const auto& [text, param] : items) c.items.emplace_back(text.utf8(), param);
  }
  void selectByParam(int action, int deck, int param) override {
    std::lock_guard guard(lock);
    Control& c = controls[index(action, deck)];
    select(c, [&](const std::pair<std::string, int>& item) { return item.second == param; });
  }
  void selectByText(int action, int deck, const ZRString& text) override {
    std::lock_guard guard(lock);
    Control& c = controls[index(action, deck)];
    const std::string wanted = text.utf8();
    select(c, [&](const std::pair<std::string, int>& item) { return item.first == wanted; });
  }
  bool getSelected(int action, int deck, ZRString* text, int* param) override {
    const Control c = get(action, deck);
    // The bounds check also covers a selection that was set by selectItem, which does no range
    // check.
    if (c.selected < 0 || c.selected >= static_cast<int>(c.items.size())) return false;
    if (text != nullptr) *text = ZRString(c.items[c.selected].first.c_str());
    if (param != nullptr) *param = c.items[c.selected].second;
    return true;
  }
  void setTableFont(int action, int deck, int step) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].tableFont = step;
  }
  void setTableDisplayMode(int action, int deck, int mode) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].tableMode = mode;
  }
  void expandBrowserSpecialNode(int action, int deck, int special, bool expand) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].expanded[special] = expand;
  }
  void removeBrowserPlugin(int action, int deck, int pluginId) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].removedPlugins.push_back(pluginId);
  }
  void setSwitched(int action, int deck, bool on, bool notify) override {
    {
      std::lock_guard guard(lock);
      controls[index(action, deck)].switched = on;
    }
    if (notify) {
      // Both slots get the new state, 1 or 0, so an action bound to either slot sees it.
      call(action, deck, ZRDjSlot::Press, on ? 1 : 0);
      call(action, deck, ZRDjSlot::Release, on ? 1 : 0);
    }
  }
  bool getSwitched(int action, int deck) override { return get(action, deck).switched; }
  void setMouseOverBlocked(int action, int deck, bool on) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].lit = on;
  }
  // The actions select without notification and run the list's action themselves.
  void selectItem(int action, int deck, int item, bool) override {
    std::lock_guard guard(lock);
    // Stores the index as given, without bounds check, caption change or slot call.
    controls[index(action, deck)].selected = item;
  }
  void openItems(int action, int deck) override {
    std::lock_guard guard(lock);
    ++controls[index(action, deck)].opened;
  }
  void setData(int action, int deck, const float*, int count, float) override {
    std::lock_guard guard(lock);
    // Only the count is kept; the sample values and the last argument are dropped.
    controls[index(action, deck)].dataCount = count;
  }
  void setProgress(int action, int deck, float share) override {
    std::lock_guard guard(lock);
    // Progress is scaled to thousandths: a share of 0.5 stores 500. It is not clamped and calls no
    // slot.
    controls[index(action, deck)].position = static_cast<int>(share * 1000.0f);
  }
  void setArtwork(int action, int deck, const ZRString& path, const ZRString&) override {
    char utf8[4096];
    path.toUTF8(utf8, sizeof utf8);
    std::lock_guard guard(lock);
    controls[index(action, deck)].artwork = utf8;
  }
  int getZoom(int action, int deck) override { return get(action, deck).zoom; }
  void setZoom(int action, int deck, int zoom) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].zoom = zoom;
  }
  bool isNode(const ZRDrawNode* node, int action, int deck) override {
    // Matches only the pointer value that node() builds from the same action and deck.
    return node != nullptr && reinterpret_cast<intptr_t>(node) == index(action, deck);
  }
  // The stand-in node pointer of a control (never dereferenced by the actions).
  static ZRDrawNode* node(int action, int deck) { return reinterpret_cast<ZRDrawNode*>(index(action, deck)); }
  ZRList* focusedList() override { return focused; }
  ZRList* sideList() override { return side; }
  ZRList* playlistList() override { return playlist; }
  bool playlistHasFocus() override { return playlistFocused; }
  bool pitchWithoutPercent() override { return false; }
  // The fader is atomic and written without the mutex.
  void setVideoFader(double position) override { videoFader = position; }
  int getSelectedIndex(int action, int deck) override { return get(action, deck).selected; }
  int getItemCount(int action, int deck) override { return static_cast<int>(get(action, deck).items.size()); }
  void selectIndex(int action, int deck, int item, bool notify) override {
    {
      std::lock_guard guard(lock);
      Control& c = controls[index(action, deck)];
      // An out-of-range index changes nothing and sends no Select slot.
      if (item < 0 || item >= static_cast<int>(c.items.size())) return;
      c.selected = item;
      // The drop-down shows the chosen item's text as its caption.
      c.caption = c.items[item].first;
    }
    if (notify) call(action, deck, ZRDjSlot::Select, item);
  }
  // As the skin's slider takes a controller's control change: 0..127 over its range, rounded.
  void moveAsController(int action, int deck, int value) override {
    int minimum, maximum;
    {
      std::lock_guard guard(lock);
      const Control& c = controls[index(action, deck)];
      minimum = c.minimum;
      maximum = c.maximum;
    }
    // For pitch (-1600..1600), a value of 64 gives 3200 × 64 / 127 ≈ 1612.6, which rounds to 1613,
    // so the position is 13. Value 0 gives the minimum and 127 the maximum; on the 0..127 volume
    // range the value passes through unchanged.
    setPos(action, deck,
           minimum + static_cast<int>(std::lrint(static_cast<double>(maximum - minimum) * value / 127.0)),
           true);
  }
  // A note-on presses (a push button's press slot), a note-off releases; a control change moves a slider.
  void sendAsController(int action, int deck, int status, int value) override {
    // Only the exact byte 0xB0 counts as a control change; it goes through moveAsController, so it
    // clamps and fires the change and track slots.
    if (status == 0xB0) return moveAsController(action, deck, value);
    // A note-on with value 0 counts as a release, as do all other status bytes; the raw value goes
    // to the slot.
    call(action, deck, status == 0x90 && value > 0 ? ZRDjSlot::Press : ZRDjSlot::Release, value);
  }
  // Reports every control as present, so actions never skip a control for lack of one.
  bool hasControl(int, int) override { return true; }
  bool hasFocus(int, int) override { return false; }
  void focus(int, int) override {}
  void moveCursor(int, int, int) override {}
  void expandAtCursor(int, int) override {}
  void clickGridCell(int, int, int, int) override {}
  void setGridCell(int, int, int, int, bool) override {}
  void setIndicator(int action, int deck, float value) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].indicator = value;
  }
  void setMeter(int action, int deck, float level, bool decibels) override {
    std::lock_guard guard(lock);
    // Only decibel levels are stored; a linear level is ignored.
    if (decibels) controls[index(action, deck)].meterDb = level;
  }
  float getMeterDb(int action, int deck) override { return get(action, deck).meterDb; }
  void setShown(int action, int deck, bool shown) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].shown = shown;
  }
  void setRotation(int, int, float) override {}
  void setWheel(int action, int deck, double seconds, int) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].wheelSeconds = seconds;
  }
  void setPlaying(int action, int deck, bool playing) override {
    std::lock_guard guard(lock);
    controls[index(action, deck)].playing = playing;
  }
  void setTrackMarkers(int action, int deck, TTrackMarker*, int count) override {
    std::lock_guard guard(lock);
    // Shares dataCount with setData, so the latest of the two calls is what tests read.
    controls[index(action, deck)].dataCount = count;
  }
  void initialiseHiddenLists() override {}
  ZRList* specialList(int) override { return nullptr; }
  // Gives a control a range and position (as the binding does).
  void setRange(int action, int deck, int minimum, int maximum, int position) {
    std::lock_guard guard(lock);
    range(action, deck, minimum, maximum, position);
  }

  ZRList* focused = nullptr;
  std::atomic<double> videoFader{0.5};
  ZRList* side = nullptr;
  ZRList* playlist = nullptr;
  bool playlistFocused = false;

 private:
  // The caller must hold the lock. The constructor is the only caller that does not, because no
  // other thread can reach the object yet.
  void range(int action, int deck, int minimum, int maximum, int position) {
    Control& c = controls[index(action, deck)];
    c.minimum = minimum;
    c.maximum = maximum;
    c.position = std::clamp(position, minimum, maximum);
  }
  // The first matching item, as a drop-down selects (none: -1).
  template <typename Match>
  static void select(Control& c, Match match) {
    // The selection is reset first, so no match leaves -1. With duplicate matches, the first one
    // wins.
    c.selected = -1;
    for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
      if (match(c.items[i])) {
        c.selected = i;
        return;
      }
    }
  }
  // Runs without the lock and is used only from the constructor.
  Control& at(int action, int deck) { return controls[index(action, deck)]; }
  void call(int action, int deck, ZRDjSlot slot, int value) {
    // Looks up the row for this action and slot; with no row, nothing is called.
    if (const ZRDjActionBinding* row = findDjActionBinding(action, slot)) {
      // Passes the control's encoded node pointer, so the action can check it with isNode.
      row->function(value, row->param, deck, node(action, deck));
    }
  }

  std::mutex lock;
  // Ordered map keyed by index(action, deck).
  std::map<int, Control> controls;
};

}  // namespace orvel_test
