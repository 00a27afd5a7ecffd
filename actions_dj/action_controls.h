#pragma once
// The skin controls as the user actions see them: addressed by action id (common/action_ids.h) and deck
// (-1 global, 0 or 1), the same key as the node table (index = action + 727 x (deck + 1)). The actions
// write their results straight into controls through this view and read the few positions they need; the
// window side installs the implementation over its node table, tests install their own. A control the
// skin does not have is skipped (getters answer the fallback).
//
// The semantics every implementation keeps (they are the controls' own):
// - setPos clamps to the control's range and always runs the slider's change slot (so the engine follows),
//   its track slot only with notify;
// - setSwitched only acts on a switch button; with notify it runs the button's press and release slots;
// - texts and positions may be written from the main thread and from the render thread (GUI tick, MIDI,
//   scripts).
//
// Without an installed view every write goes nowhere: the engine-side effect of an action does not depend
// on it.

#include <memory>
#include <utility>
#include <vector>

#include "common/zr_string.h"

class ZRDrawNode;
class ZRList;
struct TTrackMarker;

class ZRActionControls {
 public:
  virtual ~ZRActionControls() = default;
  virtual void setCaption(int action, int deck, const ZRString& text) = 0;
  virtual void setPos(int action, int deck, int position, bool notify) = 0;
  virtual int getPos(int action, int deck, int fallback) = 0;
  virtual void setMax(int action, int deck, int maximum) = 0;
  // The slider's range; the position is clamped into it without running any slot.
  virtual void setRange(int action, int deck, int minimum, int maximum) = 0;
  virtual void setSwitched(int action, int deck, bool on, bool notify) = 0;
  virtual bool getSwitched(int action, int deck) = 0;
  // A button's lit look without pressing it (the selected hot cue, a playing deck's PLAY).
  virtual void setMouseOverBlocked(int action, int deck, bool on) = 0;
  // Drop-down lists: selects the item at index (with notify its slots run); opens the list for a choice.
  virtual void selectItem(int action, int deck, int index, bool notify) = 0;
  virtual void openItems(int action, int deck) = 0;
  // The data row drawn inside a slider (null clears it).
  virtual void setData(int action, int deck, const float* values, int count, float scale) = 0;
  // A share 0..1 of a rounded progress ring.
  virtual void setProgress(int action, int deck, float share) = 0;
  // Artwork of an image node or jog wheel; an empty path and url clear it.
  virtual void setArtwork(int action, int deck, const ZRString& path, const ZRString& imageUrl) = 0;
  // Zoom of a waveform display (0 when the skin has none).
  virtual int getZoom(int action, int deck) = 0;
  virtual void setZoom(int action, int deck, int zoom) = 0;
  // Drop-down lists: items of (text, parameter); selecting writes the selection and caption without running
  // the list's slots. getSelected is false when nothing is selected.
  virtual void setItems(int action, int deck, const std::vector<std::pair<ZRString, int>>& items) = 0;
  virtual void selectByParam(int action, int deck, int param) = 0;
  virtual void selectByText(int action, int deck, const ZRString& text) = 0;
  virtual bool getSelected(int action, int deck, ZRString* text, int* param) = 0;
  // Track tables: the font size step (absolute) and the display mode.
  virtual void setTableFont(int action, int deck, int step) = 0;
  virtual void setTableDisplayMode(int action, int deck, int mode) = 0;
  // The browser tree: a special list's node expanded or collapsed, and a plug-in's node removed.
  virtual void expandBrowserSpecialNode(int action, int deck, int specialType, bool expand) = 0;
  virtual void removeBrowserPlugin(int action, int deck, int pluginId) = 0;
  // Whether node is the control of action and deck.
  virtual bool isNode(const ZRDrawNode* node, int action, int deck) = 0;
  // The list shown by the track table or side list that last had the keyboard focus (null: none).
  virtual ZRList* focusedList() = 0;
  // The list shown by the side list (null: none).
  virtual ZRList* sideList() = 0;
  // The list shown by the main track table, and whether that table has the keyboard focus now.
  virtual ZRList* playlistList() = 0;
  virtual bool playlistHasFocus() = 0;
  // Whether the skin asks for pitch texts without "%".
  virtual bool pitchWithoutPercent() = 0;
  // The video crossfader, 0..1 (deck A's picture at 0), which the video output reads.
  virtual void setVideoFader(double position) = 0;
  // Drop-downs by position: the selected item (-1: none or no such control), the number of items, and a
  // selection (ignored outside the items; with notify the list's after-change slot runs with the index).
  virtual int getSelectedIndex(int action, int deck) = 0;
  virtual int getItemCount(int action, int deck) = 0;
  virtual void selectIndex(int action, int deck, int index, bool notify) = 0;
  // A slider moved as a controller's control change (value 0..127 over the slider's range, rounded) would
  // move it: its change and track slots run.
  virtual void moveAsController(int action, int deck, int value) = 0;
  // Any control takes a controller's message (status 0x80 note off, 0x90 note on, 0xB0 control change; value
  // 0..127) as its own MIDI input takes it, learn mode included, matched against no learned shortcut.
  virtual void sendAsController(int action, int deck, int status, int value) = 0;
  // Whether the skin has the control; whether it has the keyboard focus, and giving it the focus.
  virtual bool hasControl(int action, int deck) = 0;
  virtual bool hasFocus(int action, int deck) = 0;
  virtual void focus(int action, int deck) = 0;
  // The track table's or browser's cursor moved by delta rows; the browser's node under its cursor opened.
  virtual void moveCursor(int action, int deck, int delta) = 0;
  virtual void expandAtCursor(int action, int deck) = 0;
  // A grid's cell clicked as the user clicks it, or switched without running its actions.
  virtual void clickGridCell(int action, int deck, int row, int column) = 0;
  virtual void setGridCell(int action, int deck, int row, int column, bool on) = 0;
  // A beat indicator: the lit beat 0..3 of a beat position, the signed share -1..1 of a beat difference.
  virtual void setIndicator(int action, int deck, float value) = 0;
  // A level meter: a level in dB taken with the meter's ballistics, or (decibels false) a share 0..1 shown
  // as it is; and the level in dB it shows now (-90 without a meter or before its first level).
  virtual void setMeter(int action, int deck, float level, bool decibels) = 0;
  virtual float getMeterDb(int action, int deck) = 0;
  // Shows or hides the control (its children keep their own state).
  virtual void setShown(int action, int deck, bool shown) = 0;
  // An image's rotation in degrees (the background tasks' spinner).
  virtual void setRotation(int action, int deck, float degrees) = 0;
  // A jog wheel turned to the deck's time at rpm.
  virtual void setWheel(int action, int deck, double seconds, int rpm) = 0;
  // A play/live indicator's state.
  virtual void setPlaying(int action, int deck, bool playing) = 0;
  // A position slider's track markers (cues, loops, the cursor), coloured as the deck's waveform display
  // colours its own; the markers are the deck's and are written only while the slider exists.
  virtual void setTrackMarkers(int action, int deck, TTrackMarker* markers, int count) = 0;
  // The track table, side list and browser not shown yet read their lists now (the start-up's lists).
  virtual void initialiseHiddenLists() = 0;
  // The browser's special list of specialType (null: no browser or no such list).
  virtual ZRList* specialList(int specialType) = 0;
};

// The installed view (never null: a view that ignores everything when none is installed). The returned
// pointer stays usable until the next install.
ZRActionControls& actionControls();
// Installs view (null: the view that ignores everything). Main thread, before the actions run.
void installActionControls(std::shared_ptr<ZRActionControls> view);
