/*
 * Fills the node manager's nodes with what they do: the action table's rows, the fixed slider
 * ranges, and hand-written bindings for each deck and for the global nodes. A Binder holds one
 * manager and one deck (-1 for global). It turns a node name and a function name into a slot
 * binding by looking the function up by name and shape in action_functions. Successes go to
 * noteBinding and unknown names to noteBindingFailure. Switch states, ranges, positions and
 * captions are written by action index through a ZRNodeTableControls view instead. Each public
 * stage calls the file-local stage functions in a fixed order.
 */
#include "main_dj/action_bindings.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "actions_dj/action_support.h"
#include "actions_dj/dj_action_table.h"
#include "actions_dj/skin/zr_node_table_controls.h"
#include "actions_dj/zr_engine.h"
#include "common/action_vocabulary.h"
#include "common/language_tables.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_node_back_image.h"
#include "gui_nodes/zr_node_browser.h"
#include "gui_nodes/zr_node_button.h"
#include "gui_nodes/zr_node_drop_down.h"
#include "gui_nodes/zr_node_edit_text.h"
#include "gui_nodes/zr_node_jog_wheel.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_sound_display.h"
#include "gui_nodes/zr_node_text.h"
#include "gui_nodes/zr_node_xy_pad.h"
#include "main_dj/action_binding_check.h"
#include "main_dj/action_functions.h"
#include "main_dj/skin_choice.h"
#include "main_dj/zr_shell.h"

void formatDeckLabel(const char* label, int deck, char* out, int outSize) {
  // Nothing is written when there is no room even for the terminator.
  if (out == nullptr || outSize <= 0) return;
  // Only deck 1 maps to B; 0, -1 or any other value gives A.
  const char letter = deck == 1 ? 'B' : 'A';
  int n = 0;
  for (const char* p = label != nullptr ? label : ""; *p != 0 && n < outSize - 1; p++) {
    // p[1] is read only after p[0] is '%', and at the end of the text it is the terminator, so a
    // trailing '%' is copied as it is.
    if (p[0] == '%' && p[1] == 'c') {
      out[n++] = letter;
      // Steps past the 'c' so that the loop's own p++ moves to the byte after the pair.
      p++;
    } else {
      out[n++] = *p;
    }
  }
  // n is at most outSize - 1 here, so the terminator always fits; a longer label is cut, e.g.
  // "Deck %c" with outSize 4 gives "Dec", and with deck 1 and room to spare gives "Deck B".
  out[n] = 0;
}

namespace {

// Slot numbers shared by the classes whose first four slots are press, release, right press, right release
// (buttons, texts, play buttons, progress rings, videos, images, jog wheels).
constexpr int kPress = 0, kRelease = 1, kRightPress = 2, kRightRelease = 3;

// Binds into the nodes of one deck (0, 1) or the global nodes (-1).
class Binder {
 public:
  // The manager is held by reference, so a Binder must not outlive it; deck is passed to every
  // name lookup.
  Binder(ZRNodeManager& manager, int deck) : m(manager), deck(deck) {}

  // Null means this skin has no node of that name for this deck; every helper below then binds
  // nothing.
  ZRDrawNode* node(const char* action) const { return m.getNode(action, deck); }
  template <typename T>
  T* as(const char* action) const {
    // dynamic_cast also gives null when the node exists but is of another class, so such a node is
    // skipped silently.
    return dynamic_cast<T*>(node(action));
  }

  // A missing node is skipped without a note. A node whose function name is unknown, or belongs to
  // another shape (the lookup returns null for both), is noted as a binding failure and its slot
  // is left as it was.
  void slot(const char* action, int slot, const char* function) {
    if (ZRDrawNode* n = node(action)) {
      ZRActionCallback fn = actionFunction(function);
      if (fn == nullptr) return noteBindingFailure(function);
      n->setActionSlot(slot, fn);
      noteBinding(n, slot);
    }
  }
  void press(const char* a, const char* f) { slot(a, kPress, f); }
  void release(const char* a, const char* f) { slot(a, kRelease, f); }
  void rightPress(const char* a, const char* f) { slot(a, kRightPress, f); }
  void rightRelease(const char* a, const char* f) { slot(a, kRightRelease, f); }
  // The two-sided helpers give the left and right button the same function.
  void pressBoth(const char* a, const char* f) {
    press(a, f);
    rightPress(a, f);
  }
  void releaseBoth(const char* a, const char* f) {
    release(a, f);
    rightRelease(a, f);
  }
  void pressRelease(const char* a, const char* onPress, const char* onRelease) {
    press(a, onPress);
    release(a, onRelease);
  }
  // The slot numbers come from the slider/knob and drop-down classes; slot() itself does not check
  // the node's class.
  void change(const char* a, const char* f) { slot(a, ZRNodeSliderKnob::SlotChange, f); }
  void value(const char* a, const char* f) { slot(a, ZRNodeSliderKnob::SlotValue, f); }
  void afterChange(const char* a, const char* f) { slot(a, ZRNodeDropDown::SlotAfterChange, f); }

  // Pointer slots are set only on sound displays and XY pads, on whichever of the two the node is;
  // the binding is noted with -1 in place of an action-slot number.
  void pointer(const char* action, int which, const char* function) {
    ZRDrawNode* n = node(action);
    if (n == nullptr) return;
    ZRPointerActionCallback fn = pointerActionFunction(function);
    if (fn == nullptr) return noteBindingFailure(function);
    if (auto* sd = dynamic_cast<ZRNodeSoundDisplay*>(n)) sd->setPointerSlot(which, fn);
    if (auto* pad = dynamic_cast<ZRNodeXYPad*>(n)) pad->setPointerSlot(which, fn);
    noteBinding(n, -1);
  }
  // Unlike pointer(), the node must first be a jog wheel; otherwise nothing is set and no failure
  // is noted.
  void jogMove(const char* action, const char* function) {
    if (auto* wheel = as<ZRNodeJogWheel>(action)) {
      ZRPointerActionCallback fn = pointerActionFunction(function);
      if (fn == nullptr) return noteBindingFailure(function);
      wheel->setMoveSlot(fn);
      noteBinding(wheel, -1);
    }
  }
  void splitter(const char* action, const char* function) {
    if (auto* image = as<ZRNodeBackImage>(action)) {
      ZRPointerActionCallback fn = pointerActionFunction(function);
      if (fn == nullptr) return noteBindingFailure(function);
      image->setSplitterDragSlot(fn);
      noteBinding(image, -1);
    }
  }
  // Any node class takes a drop callback, so only the node's existence is checked.
  void drop(const char* action, const char* function) {
    if (ZRDrawNode* n = node(action)) {
      ZRDropCallbackUser fn = dropActionFunction(function);
      if (fn == nullptr) return noteBindingFailure(function);
      n->setDropCallbackUser(fn);
      noteBinding(n, -1);
    }
  }

  // Writes the node's actionCode directly; a missing node is skipped and nothing is noted.
  void code(const char* a, int actionCode) {
    if (ZRDrawNode* n = node(a)) n->actionCode = actionCode;
  }
  // Only buttons can be put in switch mode; other classes are skipped.
  void switchButton(const char* a) {
    if (auto* b = as<ZRNodeButton>(a)) b->setSwitchMode(true);
  }
  // These four go through the view by action index, not through node(); GetActionIndex turns the
  // name into that index.
  void switched(const char* a, bool on, bool notify) {
    view.setSwitched(GetActionIndex(a), deck, on, notify);
  }
  void range(const char* a, int min, int max) { view.setRange(GetActionIndex(a), deck, min, max); }
  void pos(const char* a, int v) { view.setPos(GetActionIndex(a), deck, v, false); }
  void rangePos(const char* a, int min, int max, int v) {
    // Unlike range and pos, this sets a slider's range and position on the node itself in one
    // call.
    if (auto* s = as<ZRNodeSliderKnob>(a)) s->setMinMaxPos(min, max, v, false);
  }
  void doubleClickResets(const char* a, int v) {
    if (auto* s = as<ZRNodeSliderKnob>(a)) s->setResetOnDoubleClick(true, v);
  }
  void caption(const char* a, const ZRString& text) { view.setCaption(GetActionIndex(a), deck, text); }
  // Appends count items after any already there, since nothing clears the list first, then selects
  // one. A negative selected leaves the selection unchanged.
  void items(const char* a, const ZRString* texts, int count, int selected) {
    if (auto* d = as<ZRNodeDropDown>(a)) {
      for (int i = 0; i < count; i++) d->addItem(texts[i], nullptr);
      if (selected >= 0) d->setSelected(selected, true);
    }
  }
  void fxItems(const char* a) {
    if (auto* d = as<ZRNodeDropDown>(a)) {
      // One item per internal effect in internalFx order, so an item's index is that effect's
      // index in the list; stageCDeck selects effects by these indices.
      for (const ZRInternalFx& fx : internalFx) d->addItem(ZRString(fx.name), nullptr);
    }
  }
  void select(const char* a, int index) {
    if (auto* d = as<ZRNodeDropDown>(a)) d->setSelected(index, true);
  }

  // m must stay declared before view: members initialise in declaration order and view is built
  // from &m.
  ZRNodeManager& m;
  // -1 for the global nodes, 0 or 1 for a deck; stageCDeck also uses it to index the engine's
  // decks.
  int deck;
  // The writes go through the same view the actions use, over this binding's manager (a skin being
  // bound is not necessarily the one the installed view shows yet).
  ZRNodeTableControls view{&m};
};

// The node slot a row of the action table fills: buttons (and the other classes sharing their first four
// slots) by press and release, sliders and knobs by change and track.
int nodeSlot(ZRDjSlot slot) {
  // Press, release and their right variants map to the shared button slots, Track to the slider's
  // value slot, and Select to the drop-down's after-change slot.
  switch (slot) {
    case ZRDjSlot::Press:
      return kPress;
    case ZRDjSlot::Release:
      return kRelease;
    case ZRDjSlot::RightPress:
      return kRightPress;
    case ZRDjSlot::RightRelease:
      return kRightRelease;
    case ZRDjSlot::Change:
      return ZRNodeSliderKnob::SlotChange;
    case ZRDjSlot::Track:
      return ZRNodeSliderKnob::SlotValue;
    case ZRDjSlot::Select:
      return ZRNodeDropDown::SlotAfterChange;
  }
  // Reached only for a value outside the listed enumerators; such a row lands on the press slot.
  return kPress;
}

// Every row of the action table into its nodes (both decks' for a deck action), with the row's param.
void bindTableRows(ZRNodeManager& manager) {
  int count = 0;
  // djActionBindings fills count with the number of rows it returns.
  const ZRDjActionBinding* rows = djActionBindings(count);
  for (int i = 0; i < count; i++) {
    const ZRDjActionBinding& row = rows[i];
    // A deck row runs deck 0 and 1, a global row only deck -1.
    for (int deck = row.perDeck ? 0 : -1; deck <= (row.perDeck ? 1 : -1); deck++) {
      // Nodes sit in blocks of CACTION_NODE_STRIDE: the global node at the action index, deck 0
      // one stride above and deck 1 two above. With stride S, action 5 is nodes 5, S + 5 and 2S +
      // 5.
      ZRDrawNode* n = manager.getNodeAt(row.action + CACTION_NODE_STRIDE * (deck + 1));
      if (n == nullptr) continue;
      const int slot = nodeSlot(row.slot);
      // The function comes straight from the row, so there is no name lookup and no failure note
      // here.
      n->setActionSlot(slot, row.function);
      // A param of -1 means the row sets no parameter, and the node keeps its actionCode.
      if (row.param != -1) n->actionCode = row.param;
      noteBinding(n, slot);
    }
  }
}

// The fixed ranges of the action rows' sliders (both decks' for a deck action) and their start positions.
void bindRanges(ZRNodeManager& manager) {
  // A local view over this manager, as in Binder.
  ZRNodeTableControls view{&manager};
  // Index 0 is skipped; rows without a fixed range are left to the named bindings.
  for (int a = 1; a < CACTION_COUNT; a++) {
    const ZRActionRow& row = CZRGETACTIONS[a];
    if (!row.ranged) continue;
    // A non-zero global field gives deck -1 only; otherwise decks 0 and 1.
    for (int deck = row.global != 0 ? -1 : 0; deck <= (row.global != 0 ? -1 : 1); deck++) {
      view.setRange(a, deck, row.minimum, row.maximum);
      // kRangeKeepsPos marks a row whose slider keeps its position after the range is set.
      if (row.start != kRangeKeepsPos) view.setPos(a, deck, row.start, false);
    }
  }
}

// "name" + (n + 1) + suffix, e.g. numbered("deck_loop", 0, "_clear") = "deck_loop1_clear".
std::string numbered(const char* name, int n, const char* suffix = "") {
  // n is zero-based and written one-based.
  return std::string(name) + std::to_string(n + 1) + suffix;
}

// Runs once per deck Binder, so every name here means that deck's node.
void stageADeck(Binder& b) {
  // Transport.
  b.switchButton("deck_kill_low");
  b.switchButton("deck_kill_mid");
  b.switchButton("deck_kill_high");
  b.switchButton("deck_reverse");
  b.switchButton("deck_brake");

  // The ten internal effects.
  for (const ZRInternalFx& fx : internalFx) {
    // Each internal effect's button is found through its action row's name.
    const char* button = CZRGETACTIONS[fx.button].name;
    b.switchButton(button);
  }

  const char* loopLengths[] = {
      "deck_loop_sixteenth", "deck_loop_eighth", "deck_loop_quarter", "deck_loop_half", "deck_loop_1",
      "deck_loop_2",         "deck_loop_4",      "deck_loop_8",       "deck_loop_16",   "deck_loop_32"};
  // The lit loop-size button shows the active loop's size; the key-lock button the lock's state.
  for (const char* loop : loopLengths) b.switchButton(loop);
  b.switchButton("deck_key_lock");
  // The playing-position slider gets no double-click reset, and its node's doubleClickAllowed flag
  // is cleared.
  if (ZRDrawNode* position = b.node("deck_pos")) {
    if (auto* s = dynamic_cast<ZRNodeSliderKnob*>(position)) s->setResetOnDoubleClick(false, 0);
    position->doubleClickAllowed = false;
  }
  // The deck's title texts and its waveform all pass drops to the same function.
  for (const char* target : {"deck_songname", "deck_artistname", "deck_titlename", "sd_deck"}) {
    b.drop(target, "FDeck_DropItem");
  }
  // The main waveform takes drag start, drag move and MIDI scratch at zoom 8; the alternative
  // waveform below gets only drag start and move, at zoom 4.
  b.pointer("sd_deck", ZRNodeSoundDisplay::kPointerDragStart, "FDeck_Scratch_Begin");
  b.pointer("sd_deck", ZRNodeSoundDisplay::kPointerDragMove, "FDeck_Scratch_Move");
  b.pointer("sd_deck", ZRNodeSoundDisplay::kPointerMidi, "FDeck_MIDI_Scratch");
  if (auto* sd = b.as<ZRNodeSoundDisplay>("sd_deck")) sd->setZoom(8);
  b.drop("sd_deck_alt", "FDeck_DropItem");
  b.pointer("sd_deck_alt", ZRNodeSoundDisplay::kPointerDragStart, "FDeck_Scratch_Begin");
  b.pointer("sd_deck_alt", ZRNodeSoundDisplay::kPointerDragMove, "FDeck_Scratch_Move");
  if (auto* sd = b.as<ZRNodeSoundDisplay>("sd_deck_alt")) sd->setZoom(4);
  b.drop("deck_wheel", "FDeck_DropItem");
  b.jogMove("deck_wheel", "FDeck_Scratch_Move_Wheel");
  // Fetched once and shared by the song-name and title captions; the artist caption is cleared.
  const ZRString dragHere = getTextName(txt_drag_file_here_to_load);
  b.caption("deck_songname", dragHere);
  b.caption("deck_artistname", ZRString());
  b.caption("deck_titlename", dragHere);
  b.drop("deck_pos", "FDeck_DropItem");
  b.drop("deck_video", "FDeck_DropItem");
  b.drop("deck_playlive", "FDeck_DropItem");
  if (auto* title = b.as<ZRNodeText>("deck_songname")) title->setAllowScrolling(true);
}

void stageAGlobal(Binder& g) {
  g.release("reload_skin", "reloadSkin");
  g.release("reload_midi", "reloadMidi");
  // Three different nodes share enableVideoWindow on release.
  g.release("enable_video", "enableVideoWindow");
  g.release("enable_karaoke", "enableVideoWindow");
  g.release("video_preview", "enableVideoWindow");
  g.release("sidelist_automix_list", "FSidelistSwitchToAutomixList");
  g.release("sidelist_rotation_list", "FSidelistSwitchToRotationList");
  g.release("show_video_overlays", "showVideoOverlaysDialog");
  // The only binding in this group made on press rather than release.
  g.press("enable_video_overlays", "setVisibleVideoOverlays");
}

void stageAMixer(Binder& g) {
  g.caption("version", ZRString("v3.11.0.2"));
  for (const char* node : {"crossfader", "cf_audio", "cf_video", "cf_video_alt"})
    g.doubleClickResets(node, 63);
  for (const char* node :
       {"phones_split", "talkover", "onair", "mic_kill_low", "mic_kill_mid", "mic_kill_high"}) {
    g.switchButton(node);
  }
  g.release("playlist_sel", "FSelectPlaylistTab");
}

void stageAApplication(Binder& g) {
  // Each pair is a node name and its function, bound on release.
  for (const auto& [node, function] :
       {std::pair{"minimize", "FMinimizeApp"}, std::pair{"minimize2", "FMinimizeApp"},
        std::pair{"maximize", "FMaximizeApp"}, std::pair{"maximize2", "FMaximizeApp"},
        std::pair{"close", "FCloseApp"}, std::pair{"close2", "FCloseApp"}, std::pair{"about", "FAboutApp"},
        std::pair{"about2", "FAboutApp"}, std::pair{"shuffle", "FShuffle"},
        std::pair{"list_sort", "FSortList"}, std::pair{"list_import", "FImportList"},
        std::pair{"list_export", "FExportListAsM3U"}, std::pair{"list_new", "FNewList"},
        std::pair{"list_delete", "FDeleteList"}, std::pair{"add", "FAddDialog"},
        std::pair{"add_dir", "FAddDir"}, std::pair{"clear", "FClearList"}}) {
    g.release(node, function);
  }
  g.switchButton("recording_audio");
  // releaseBoth binds the same function to both the left and the right release.
  g.releaseBoth("cfg", "FCfgApp");
  g.releaseBoth("cfg2", "FCfgApp");
  g.releaseBoth("learn", "FLearnKeysMidi");
  // setCanUseLearn(false) is applied to the learn button's own node.
  if (ZRDrawNode* learn = g.node("learn")) learn->setCanUseLearn(false);
  g.press("remove", "FRemoveLine");
  g.press("drag_top", "FDragLineTop");
  g.press("drag_bottom", "FDragLineBottom");
  g.press("drag_up", "FDragLineUp");
  g.press("drag_down", "FDragLineDown");
  // The search field's text is set before its slots, so setting it reports nothing.
  if (auto* search = g.as<ZRNodeEditText>("et_search")) {
    search->setCaption(getTextName(txt_search_song_msg));
    g.slot("et_search", ZRNodeEditText::SlotTextEvents, "OnFunctionEditText_Search");
    // The key slot is looked up as an edit-key function, not an action. When the search field is
    // absent, neither the slot nor a failure is noted.
    if (ZREditKeyCallback keys = editKeyActionFunction("OnCharEditText_Search")) {
      search->setKeySlot(keys);
      noteBinding(search, -1);
    } else {
      noteBindingFailure("OnCharEditText_Search");
    }
  }
  g.press("search_stop", "FSearchStop");
  g.splitter("img_splitter_browser", "OnDragSplitterBrowser");
  g.splitter("img_splitter_list", "OnDragSplitterList");
}

// Captions and hints from the language tables. Element types without a node (drop zones, flows) are
// skipped by the table lookups themselves (no node).
void captionsAndHints(ZRNodeManager& manager) {
  // Runs over the first stride of indices, the action numbers themselves, and reaches deck nodes
  // by adding the stride, as bindTableRows does.
  for (int a = 1; a < CACTION_NODE_STRIDE; a++) {
    const ZRActionRow& row = CZRGETACTIONS[a];
    // Unnamed rows have no label or hint to look up.
    if (row.name == nullptr || row.name[0] == 0) continue;
    if (row.type == ELEMENT_dropzone || row.type == ELEMENT_flow) continue;
    // The same global test as bindRanges: a non-zero global field means deck -1 only.
    const int firstDeck = row.global != 0 ? -1 : 0, lastDeck = row.global != 0 ? -1 : 1;
    for (int deck = firstDeck; deck <= lastDeck; deck++) {
      ZRDrawNode* node = manager.getNodeAt(a + CACTION_NODE_STRIDE * (deck + 1));
      if (node == nullptr) continue;
      // Buttons take a label and a hint, text areas of subtype 1 a label only, and every other
      // type a hint only.
      if (row.type == ELEMENT_button) {
        // The caption is set only when the node really is a button; the hint is set either way.
        if (auto* button = dynamic_cast<ZRNodeButton*>(node)) button->setCaption(getLabelName(a));
        node->setHintText(getHintName(a));
      } else if (row.type == ELEMENT_textarea && row.subtype == 1) {
        if (auto* text = dynamic_cast<ZRNodeText*>(node)) text->setCaption(getLabelName(a));
      } else {
        node->setHintText(getHintName(a));
      }
    }
  }
  // Converted once to UTF-8 bytes, since formatDeckLabel works on char text.
  const std::string label = getLabelName(ACT_label_deck).utf8();
  for (int deck = 0; deck < 2; deck++) {
    char text[512];
    // A label longer than 511 bytes is cut to fit the 512-byte buffer.
    formatDeckLabel(label.c_str(), deck, text, sizeof text);
    // A temporary Binder for each deck picks that deck's label_deck node.
    Binder(manager, deck).caption("label_deck", ZRString(text));
  }
}

void stageCDeck(Binder& b) {
  // Cue labels 1 to 10, and below them the in and out cue labels, all start as "-".
  for (int n = 0; n < 10; n++) b.caption(numbered("deck_cue", n, "_label").c_str(), ZRString("-"));
  b.caption("deck_cue_in_label", ZRString("-"));
  b.caption("deck_cue_out_label", ZRString("-"));
  // Loop labels 1 to 8 start as "-".
  for (int n = 0; n < 8; n++) b.caption(numbered("deck_loop", n, "_label").c_str(), ZRString("-"));
  const ZRString sendTo[] = {getTextName(txt_send_loop_to), ZRString("Sampler 1"), ZRString("Sampler 2"),
                             ZRString("Sampler 3"),         ZRString("Sampler 4"), ZRString("Sampler 5"),
                             ZRString("Sampler 6"),         ZRString("Sampler 7"), ZRString("Sampler 8")};
  for (const char* node : {"dropdown_send_loop_to", "dropdown_send_loop_to2"}) {
    // Nine items with the first, the prompt, selected; the after-change slot is bound after the
    // items are added.
    b.items(node, sendTo, 9, 0);
    b.afterChange(node, "FSendLoopToOnChange");
  }
  // The video effects come with video mixing; until then the list is empty.
  b.afterChange("dropdown_video_fx", "FVideoFXOnChange");
  // b.deck is 0 or 1 here and indexes theEngine().decks; both waveforms of a deck get the same
  // engine deck.
  if (auto* sd = b.as<ZRNodeSoundDisplay>("sd_deck")) sd->setCSoundSource(theEngine().decks[b.deck]);
  if (auto* sd = b.as<ZRNodeSoundDisplay>("sd_deck_alt")) sd->setCSoundSource(theEngine().decks[b.deck]);
  // The XY pad's press, release and move all go to one pointer function.
  for (int which : {ZRNodeXYPad::SlotPress, ZRNodeXYPad::SlotRelease, ZRNodeXYPad::SlotMove}) {
    b.pointer("deck_padfx", which, "FAudioPadFX_OnMove");
  }
  b.drop("deck_padfx", "FDeck_DropItem");
  b.fxItems("deck_padfx_choose_px");
  b.fxItems("deck_padfx_choose_py");
  b.fxItems("deck_fx1_choose_fx");
  b.fxItems("deck_fx2_choose_fx");
  const ZRString internal("Internal FX");
  // The pad's effect-source list has its single entry selected.
  b.items("deck_padfx_choose_fx", &internal, 1, 0);
  // Index 2 for the X axis and 0 for Y, in internalFx order.
  b.select("deck_padfx_choose_px", 2);
  b.select("deck_padfx_choose_py", 0);
  // Effect unit 1 starts on Flanger, unit 2 on Echo: selecting them runs the units' set-up.
  const int firstEffect[2] = {2, 3};
  for (int unit = 0; unit < 2; unit++) {
    // prefix is deck_fx1 or deck_fx2.
    const std::string prefix = "deck_fx" + std::to_string(unit + 1);
    auto name = [&](const char* suffix) { return prefix + suffix; };
    // The three sliders get 0 to 1000 before the unit's effect is selected.
    for (const char* slider : {"_drywet", "_param1", "_param2"}) b.range(name(slider).c_str(), 0, 1000);
    b.select(name("_choose_fx").c_str(), firstEffect[unit]);
  }
  // Every internal effect's button starts off, with notify on.
  for (const ZRInternalFx& fx : internalFx) b.switched(CZRGETACTIONS[fx.button].name, false, true);
  // The EQ bands, gain and cutoff filter start at position 0.
  for (const char* zero : {"deck_eq_low", "deck_eq_mid", "deck_eq_high", "deck_gain", "deck_cutoff_filter"}) {
    b.pos(zero, 0);
  }
}

void stageCGlobal(Binder& g) {
  // The video transitions and shaders come with video mixing; until then their lists are empty.
  g.afterChange("dropdown_video_transition", "FVideoTransitionOnChange");
  g.afterChange("dropdown_video_shader", "FVideoShaderOnChange");
  g.afterChange("dropdown_video_overlay", "FVideoOverlaysOnChange");
  g.release("list_tag_edit", "FEditFileInfo");
  g.release("show_info_window", "FShowInfoWindow");
  g.press("show_hints", "FShowHints");
  // The switch follows the stored setting, with notify off.
  g.switched("show_hints", settingOn(settings::ShowHints), false);
  g.press("list_color_clear", "FSetHighlightColor");
  // Clear has code -1; list_color_1 to list_color_7 then get codes 0 to 6.
  g.code("list_color_clear", -1);
  for (int i = 0; i < 7; i++) {
    const std::string color = numbered("list_color_", i);
    g.press(color.c_str(), "FSetHighlightColor");
    g.code(color.c_str(), i);
  }
  const char* filters[] = {"list_filter_all", "list_filter_audio", "list_filter_video",
                           "list_filter_karaoke"};
  for (int i = 0; i < 4; i++) {
    g.press(filters[i], "FSetFiltering");
    // Codes -1, 0, 1 and 2 for all, audio, video and karaoke.
    g.code(filters[i], i - 1);
  }

  g.rangePos("sampler_master_volume", 0, 127, 127);
  const ZRString beats[] = {getTextName(txt_sampler_select),
                            ZRString("1 beat"),
                            ZRString("2 beats"),
                            ZRString("4 beats"),
                            ZRString("8 beats"),
                            ZRString("16 beats"),
                            ZRString("32 beats"),
                            ZRString("64 beats")};
  for (int i = 0; i < 8; i++) {
    // For i = 0, name("_play") gives "sampler1_play". Every control of sampler i gets code i, and
    // all eight samplers share the same functions.
    auto name = [&](const char* suffix) { return numbered("sampler", i, suffix); };
    for (const char* suffix :
         {"_play", "_instant", "_stop", "_loop", "_load", "_rec", "_sync", "_monitor", "_pos", "_vol",
          "_pitch", "_filter", "_name", "_bpm_val", "_vol_val", "_pitch_val"}) {
      g.code(name(suffix).c_str(), i);
    }
    g.code(numbered("dropdown_sampler", i).c_str(), i);
    g.code(numbered("dropdown_sampler", i, "_beats").c_str(), i);
    const std::string play = name("_play"), pos = name("_pos");
    g.switched(name("_monitor").c_str(), true, true);
    // The position slider also acts as a button. Its button slots get press, release and the right
    // variants for playing, and double-click for loading.
    if (auto* s = g.as<ZRNodeSliderKnob>(pos.c_str())) s->setEmulateButton(true);
    g.slot(pos.c_str(), ZRNodeSliderKnob::SlotButtonPress, "OnButtonPress_SamplerPlayNew");
    g.slot(pos.c_str(), ZRNodeSliderKnob::SlotButtonRelease, "OnButtonRelease_SamplerPlayNew");
    g.slot(pos.c_str(), ZRNodeSliderKnob::SlotButtonRightPress, "OnButtonRightPress_SamplerPlayNew");
    g.slot(pos.c_str(), ZRNodeSliderKnob::SlotButtonRightRelease, "OnButtonRightRelease_SamplerPlayNew");
    g.slot(pos.c_str(), ZRNodeSliderKnob::SlotButtonDoubleClick, "OnButtonPress_SamplerLoad");
    g.drop(pos.c_str(), "FSampler_DropItem");
    g.drop(name("_name").c_str(), "FSampler_DropItem");
    // Position runs 0 to 1000 from 0, volume 0 to 127 at full, pitch -5000 to 5000 and filter -63
    // to 63, both centred.
    g.rangePos(pos.c_str(), 0, 1000, 0);
    g.rangePos(name("_vol").c_str(), 0, 127, 127);
    g.rangePos(name("_pitch").c_str(), -5000, 5000, 0);
    g.rangePos(name("_filter").c_str(), -63, 63, 0);
    g.caption(name("_name").c_str(), ZRString("press to load"));
    g.caption(name("_bpm_val").c_str(), ZRString("---"));
    g.caption(name("_vol_val").c_str(), ZRString("100"));
    g.caption(name("_pitch_val").c_str(), ZRString("0 %"));
    g.afterChange(numbered("dropdown_sampler", i).c_str(), "OnDropdownChange_Sampler");
    const std::string beatsNode = numbered("dropdown_sampler", i, "_beats");
    // The prompt plus seven beat counts, with the prompt selected.
    g.items(beatsNode.c_str(), beats, 8, 0);
    g.afterChange(beatsNode.c_str(), "OnDropdownChange_SamplerBeats");
  }
}

}  // namespace

void bindActionsStageA(ZRNodeManager& manager) {
  // Table rows first, then ranges; the named bindings run after both.
  bindTableRows(manager);
  bindRanges(manager);
  // One global Binder serves the global, mixer and application stages.
  Binder global(manager, -1);
  stageAGlobal(global);
  for (int deck = 0; deck < 2; deck++) {
    Binder b(manager, deck);
    stageADeck(b);
  }
  stageAMixer(global);
  stageAApplication(global);
  // Captions and hints run last in this stage.
  captionsAndHints(manager);
}

void bindActionsStageB(ZRNodeManager& manager) {
  // Each cast gives null when the node is missing or of another class; every use below checks for
  // that.
  auto* playlist = dynamic_cast<ZRNodePlaylist*>(manager.getNode("playlist", -1));
  auto* sidelist = dynamic_cast<ZRNodePlaylist*>(manager.getNode("sidelist", -1));
  auto* browser = dynamic_cast<ZRNodeBrowser*>(manager.getNode("browser", -1));
  Binder g(manager, -1);
  const char* doubleClicks[2] = {"OnDoubleClickPlaylist", "OnDoubleClickSidelist"};
  const char* keys[2] = {"OnCharPlaylist", "OnCharSidelist"};
  ZRNodePlaylist* tables[2] = {playlist, sidelist};
  const char* names[2] = {"playlist", "sidelist"};
  for (int i = 0; i < 2; i++) {
    if (tables[i] == nullptr) continue;
    g.slot(names[i], ZRNodePlaylist::kSlotColumnsOrder, "showReorderColumnsDialog");
    g.slot(names[i], ZRNodePlaylist::kSlotDoubleClick, doubleClicks[i]);
    g.slot(names[i], ZRNodePlaylist::kSlotFocus, "OnKBFocusPlaylistOrSideList");
    // Menu and key functions are set only when found, and a missing one is not noted as a failure.
    // The table is noted as bound either way.
    ZRMenuSlotCallback menu = menuActionFunction("OnMenuCommand_Playlist_or_Sidelist");
    ZRKeySlotCallback key = tableKeyActionFunction(keys[i]);
    if (menu != nullptr) tables[i]->setMenuSlot(menu);
    if (key != nullptr) tables[i]->setKeySlot(key);
    noteBinding(tables[i], -1);
  }
  if (browser != nullptr) {
    if (ZRMenuSlotCallback menu = menuActionFunction("OnMenuCommand_Browser")) browser->setMenuSlot(menu);
    if (ZRKeySlotCallback key = tableKeyActionFunction("OnCharBrowser")) browser->setKeySlot(key);
    g.slot("browser", ZRNodeBrowser::kSlotListChanged, "Browser_OnListChanged");
    // Called when at least one list exists, then with both, either of which may be null.
    if (playlist != nullptr || sidelist != nullptr) browser->setNodePlaylist(playlist, sidelist);
  }
  // Set even when the playlist is missing, so it may be null.
  theShell().lastFocusedPlaylist = playlist;
  if (sidelist != nullptr) sidelist->setAcceptsTracksDrop(true);
}

void bindActionsStageC(ZRNodeManager& manager) {
  for (int deck = 0; deck < 2; deck++) {
    Binder b(manager, deck);
    stageCDeck(b);
  }
  Binder global(manager, -1);
  stageCGlobal(global);
  // deck_monitor is switched off, with notify, for both decks after the global sampler set-up.
  for (int deck = 0; deck < 2; deck++) Binder(manager, deck).switched("deck_monitor", false, true);
}
