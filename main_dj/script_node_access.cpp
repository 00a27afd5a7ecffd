/*
 * Carries out what controller scripts ask of the program. scriptCallHandler finds a name in
 * kHandlers and returns one of the callDj_ functions, each taking three ints.
 * controllerCallFunctionCallback takes numbered commands and callNode_impl takes named ones. Each
 * acts on an action's control or, for deck -2 and below, on a skin-script node found by name or
 * number. Deck work goes straight to the deck's CSoundSource or to control values. Anything that
 * opens or closes a window goes to the main thread through postMainThreadMessage or
 * onMainThreadNowOrLater. List moves end by notifying controllers with "lbBrowsing".
 */
#include "main_dj/script_node_access.h"

#include <cstring>

#include "actions_dj/action_controls.h"
#include "actions_dj/control_switches.h"
#include "actions_dj/control_value.h"
#include "actions_dj/controller_notify.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/mixer_actions.h"
#include "actions_dj/sampler_actions.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/action_vocabulary.h"
#include "common/zr_logging.h"
#include "common/zr_preferences.h"
#include "controllers/controller_script_sleep.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "gui/zr_message_dialogs.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_node_button.h"
#include "gui_nodes/zr_node_grid.h"
#include "main_dj/bpm_editor_window.h"
#include "main_dj/main_thread_messages.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_catch_events_dialog.h"
#include "main_dj/zr_shell.h"

namespace {

CSoundSource* deckOf(int deck) {
  // Only decks 0 and 1 exist here; any other number gives null and the caller does nothing.
  return deck == 0 || deck == 1 ? theEngine().decks[deck] : nullptr;
}

void noteBrowsing() {
  // Tells the controllers that the lists were browsed, so they can react.
  notifyControllers("lbBrowsing", -1, 1);
}

// Shows or hides what a script's id names: deck -2 or below the skin script's own node numbered id (no
// action's control), else the control of action id.
void showScriptNode(int deck, int id, bool shown) {
  if (id < 0) return;
  // Decks -1 and up address an action's control.
  if (deck > -2) return actionControls().setShown(id, deck, shown);
  ZRNodeManager* m = shellNodeManager();
  // The skin script's node is looked up by number with an empty name.
  if (ZRDrawNode* node = m != nullptr ? m->getExtraNode(ZRString(), id) : nullptr) node->show(shown, false);
}

// A sampler button's action for slot (1..8), called as its button calls it.
void samplerAction(ZRActionCallback action, int slot) {
  // Slot 1..8 becomes the 0-based index the button passes: slot 3 calls the action with 2.
  if (slot >= 1 && slot <= 8) action(-1, slot - 1, -1, nullptr);
}

}  // namespace

void controllerCallFunctionCallback(int type, int action, int deck, int value, int /*extra*/) {
  // Types: 1 presses with value, 2 does a full press and release, 3 sets a switch, 4 moves a
  // slider. Any other type is ignored.
  switch (type) {
    case 1:
      utilFunc_PressButton(action, deck, value, false);
      break;
    case 2:
      // -1 asks utilFunc_PressButton for note on 127 followed by note off 0.
      utilFunc_PressButton(action, deck, -1, false);
      break;
    case 3:
      // A switch that lives in its control is switched as the scripts' side; others through their button.
      if (!setSwitchControl(action, deck, value != 0, ZRControlSide::Script))
        actionControls().setSwitched(action, deck, value != 0, true);
      break;
    case 4:
      // A deck's pitch and key and the crossfader live in their controls; other sliders still take the
      // move as their node's message.
      if (moveDeckControlAsController(action, deck, value, ZRControlSide::Script) ||
          moveMixerControlAsController(action, deck, value, ZRControlSide::Script))
        break;
      // Sent as a MIDI control change (0xB0) carrying the value.
      actionControls().sendAsController(action, deck, 0xB0, value);
      break;
    case 5:
      ZRLOG("TODO: IMPLEMENT ME");
      break;
    default:
      break;
  }
}

int callNode_impl(const char* name, int deck, const char* command, int first, int second, int third,
                  const char* /*text*/) {
  ZRNodeManager* m = shellNodeManager();
  // Every path returns -1, whatever the command did.
  if (name == nullptr || m == nullptr) return -1;
  // Checked before the null-command test, so a null command becomes an empty skin name. The skin
  // change itself happens later on the main thread.
  if (std::strcmp(name, "skinChange") == 0) {
    requestSkinChange(command != nullptr ? command : "");
    return -1;
  }
  if (command == nullptr) return -1;
  if (deck > -2) {
    const int action = GetActionIndex(name);
    ZRActionControls& controls = actionControls();
    if (std::strcmp(command, "buttonSetOver") == 0) {
      controls.setMouseOverBlocked(action, deck, first != 0);
    } else if (std::strcmp(command, "buttonSetSwitch") == 0) {
      // Same order as message type 3: the control's own switch first, then the button.
      if (!setSwitchControl(action, deck, first != 0, ZRControlSide::Script))
        controls.setSwitched(action, deck, first != 0, true);
    } else if (std::strcmp(command, "gridCellClick") == 0) {
      controls.clickGridCell(action, deck, first, second);
    } else if (std::strcmp(command, "gridCellSelect") == 0) {
      controls.setGridCell(action, deck, first, second, third != 0);
    }
    return -1;
  }
  // The skin script's own nodes are no action's controls: the command reaches the node of that name.
  ZRDrawNode* node = m->getExtraNode(ZRString(name), -1);
  if (node == nullptr) return -1;
  if (std::strcmp(command, "buttonSetOver") == 0) {
    // A command that does not fit the node's kind (button or grid) is ignored.
    if (auto* b = dynamic_cast<ZRNodeButton*>(node)) b->setMouseOverBlocked(first != 0);
  } else if (std::strcmp(command, "buttonSetSwitch") == 0) {
    if (auto* b = dynamic_cast<ZRNodeButton*>(node)) b->setSwitched(first != 0, true);
  } else if (std::strcmp(command, "gridCellClick") == 0) {
    if (auto* g = dynamic_cast<ZRNodeGrid*>(node)) g->clickOnCell(first, second);
  } else if (std::strcmp(command, "gridCellSelect") == 0) {
    if (auto* g = dynamic_cast<ZRNodeGrid*>(node)) g->setCell(first, second, third != 0, false);
  }
  return -1;
}

void callDj_MoveLBCursorInc(int delta, int, int) {
  ZRActionControls& lists = actionControls();
  // Nothing happens unless both the playlist and the browser have controls.
  if (!lists.hasControl(ACT_playlist, -1) || !lists.hasControl(ACT_browser, -1)) return;
  // The list with focus is moved, checking the sidelist first, then the browser; with neither
  // focused, the playlist moves.
  const int moved = lists.hasFocus(ACT_sidelist, -1)  ? ACT_sidelist
                    : lists.hasFocus(ACT_browser, -1) ? ACT_browser
                                                      : ACT_playlist;
  lists.moveCursor(moved, -1, delta);
  // Focus follows the move, so the moved list keeps or takes focus.
  lists.focus(moved, -1);
  noteBrowsing();
}

void callDj_LBBrowserSelect(int, int, int) {
  ZRActionControls& lists = actionControls();
  if (!lists.hasControl(ACT_playlist, -1) || !lists.hasControl(ACT_browser, -1)) return;
  lists.focus(ACT_browser, -1);
  noteBrowsing();
}

void callDj_LBListSelect(int, int, int) {
  ZRActionControls& lists = actionControls();
  if (!lists.hasControl(ACT_playlist, -1) || !lists.hasControl(ACT_browser, -1)) return;
  const bool away = lists.hasFocus(ACT_browser, -1) || lists.hasFocus(ACT_sidelist, -1);
  // From the browser or sidelist focus goes to the playlist; from the playlist, or with no focus,
  // it goes to the sidelist.
  lists.focus(away ? ACT_playlist : ACT_sidelist, -1);
  noteBrowsing();
}

void callDj_LBToggleSelect(int, int, int) {
  ZRActionControls& lists = actionControls();
  // Focus cycles sidelist, browser, playlist, then back to sidelist.
  if (lists.hasFocus(ACT_sidelist, -1)) {
    lists.focus(ACT_browser, -1);
  } else if (lists.hasFocus(ACT_browser, -1)) {
    lists.focus(ACT_playlist, -1);
  } else {
    lists.focus(ACT_sidelist, -1);
  }
  noteBrowsing();
}

void callDj_DeckLBLoad(int, int param, int deck) {
  ZRActionControls& lists = actionControls();
  if (!lists.hasControl(ACT_browser, -1)) return;
  // With the browser focused, the entry at the cursor is expanded instead of loaded, and the deck
  // is not checked.
  if (lists.hasFocus(ACT_browser, -1)) {
    lists.expandAtCursor(ACT_browser, -1);
    noteBrowsing();
    return;
  }
  // A load needs deck 0 or 1.
  if (deck != 0 && deck != 1) return;
  FDeck_LoadFromCursor(-1, param, deck, nullptr);
}

void callDj_Hide(int deck, int id, int) {
  showScriptNode(deck, id, false);
}

void callDj_Show(int deck, int id, int) {
  showScriptNode(deck, id, true);
}

void callDj_DeckSearchJW(int value, int param, int deck) {
  if (CSoundSource* d = deckOf(deck)) d->SearchJogWheelMove(value, param);
}

void callDj_DeckScratchJW(int value, int param, int deck) {
  // The same call as callDj_DeckJogWheelMove, with 1 where that passes 0.
  if (CSoundSource* d = deckOf(deck)) d->ScratchJogWheelMove(value, -100, -1, 1, param);
}

void callDj_DeckJogWheelMove(int value, int param, int deck) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchJogWheelMove(value, -100, -1, 0, param);
}

void callDj_DeckJogWheelHold(int value, int, int deck) {
  if (CSoundSource* d = deckOf(deck)) d->ScratchJogWheelHold(value);
}

void callDj_DeckIncPitch(int value, int, int deck) {
  if (deck != 0 && deck != 1) return;
  ZRControlValue& pitch = deckPitchControl(deck);
  // Each unit of value moves the pitch 5 the other way, within its range: value 2 at 40 gives 30.
  pitch.set(pitch.clamped(pitch.value() - 5 * value), ZRControlSide::Script);
}

void callDj_SamplerPlay(int slot, int, int) {
  samplerAction(&OnButtonPress_SamplerPlay, slot);
}
void callDj_SamplerStop(int slot, int, int) {
  samplerAction(&OnButtonPress_SamplerStop, slot);
}
void callDj_SamplerInstant(int slot, int pressed, int deck) {
  if (pressed != 0) {
    // A press plays the slot and a release stops it.
    callDj_SamplerPlay(slot, 0, deck);
  } else {
    callDj_SamplerStop(slot, 0, deck);
  }
}

void callDj_SamplerVolume(int slot, int value, int) {
  if (slot < 1 || slot > 8) return;
  // Sampler volumes are reached by offset: slot 3 addresses ACT_sampler1_vol + 2. Slots outside
  // 1..8 do nothing.
  actionControls().setPos(ACT_sampler1_vol + slot - 1, -1, value, true);
}

// Scripts run on the render thread; the tempo editor is a window, so both calls do their work on the main
// thread. With the editor open a press (64 or more) closes it, or confirms and closes it; a release does
// nothing. Without it both press the deck's BPM button, which opens the editor.
void callDj_DeckEditBpm(int value, int, int deck) {
  onMainThreadNowOrLater("deckEditBpm", [value, deck] {
    if (theShell().EditBPMWindow_dialog == nullptr) {
      utilFunc_PressButton(ACT_deck_edit_bpm, deck, value, false);
    } else if (value >= 64) {
      // Closes the editor without saving, as opposed to EditBPMWindow_SaveAndClose below.
      theShell().EditBPMWindow_dialog->Close(false);
    }
  });
}
void callDj_DeckSaveBpm(int value, int, int deck) {
  onMainThreadNowOrLater("deckSaveBpm", [value, deck] {
    if (theShell().EditBPMWindow_dialog == nullptr) {
      utilFunc_PressButton(ACT_deck_edit_bpm, deck, value, false);
    } else if (value >= 64) {
      EditBPMWindow_SaveAndClose();
    }
  });
}

void callDj_DeckTapBpm(int value, int, int deck) {
  if (deck != 0 && deck != 1) return;
  // The handler reads these two values when message 0 arrives; a later call before then overwrites
  // them.
  theShell().execute__callDj_DeckTapBpm_param.store(value);
  theShell().execute__callDj_DeckTapBpm_deck.store(deck);
  postMainThreadMessage(kAsyncTapTempo);
}

void callDj_RecordingAudio(int value, int, int) {
  // Only a value of 0 posts the toggle; any other value does nothing.
  if (value == 0) postMainThreadMessage(kAsyncRecordingToggle);
}

void callDj_DeckLoopNormal64ths(int value, int, int deck) {
  CSoundSource* d = deckOf(deck);
  if (d == nullptr) return;
  // A value of 0 or below leaves the loop with ExitLoop(0); a positive value sets a fixed loop of
  // that value.
  if (value <= 0) {
    d->ExitLoop(0);
  } else {
    d->DoLoopFixed(value, true);
  }
}

void callDj_DeckLoopInstant64ths(int value, int, int deck) {
  CSoundSource* d = deckOf(deck);
  if (d == nullptr) return;
  if (value <= 0) {
    // Like the normal loop, but it leaves with ExitLoop(1) and enters through DoInstantLoopFixed.
    d->ExitLoop(1);
  } else {
    d->DoInstantLoopFixed(value);
  }
}

void callDj_SetPitchRange(int value, int, int) {
  // The value is stored without a range check.
  if (theEngine().preferences != nullptr)
    theEngine().preferences->setValue("PitchRange", value, 0, ZRPreferences::NotificationProgram);
}

void callDj_DeckCFAssign(int type, int, int deck) {
  if (type < 0 || type > 2 || (deck != 0 && deck != 1) || theEngine().mixer == nullptr) return;
  // Maps type to the crossfader side: 0 gives 0, 1 gives -1, 2 gives 1.
  const int side[3] = {0, -1, 1};
  theEngine().mixer->SetCrossfaderChannel(side[type], deck);
}

namespace {

// The handlers by the names the call table gives them.
struct NamedHandler {
  const char* name;
  ScriptCallHandler function;
};

// Each entry's name is the function's own name; scriptCallHandler searches this list in order.
const NamedHandler kHandlers[] = {
    {"callDj_MoveLBCursorInc", &callDj_MoveLBCursorInc},
    {"callDj_SetPitchRange", &callDj_SetPitchRange},
    {"callDj_RecordingAudio", &callDj_RecordingAudio},
    {"callDj_SamplerPlay", &callDj_SamplerPlay},
    {"callDj_SamplerStop", &callDj_SamplerStop},
    {"callDj_SamplerInstant", &callDj_SamplerInstant},
    {"callDj_SamplerVolume", &callDj_SamplerVolume},
    {"callDj_Hide", &callDj_Hide},
    {"callDj_Show", &callDj_Show},
    {"callDj_Sleep", &callDj_Sleep},
    {"callDj_LBToggleSelect", &callDj_LBToggleSelect},
    {"callDj_LBBrowserSelect", &callDj_LBBrowserSelect},
    {"callDj_LBListSelect", &callDj_LBListSelect},
    {"callDj_DeckSearchJW", &callDj_DeckSearchJW},
    {"callDj_DeckScratchJW", &callDj_DeckScratchJW},
    {"callDj_DeckJogWheelMove", &callDj_DeckJogWheelMove},
    {"callDj_DeckJogWheelHold", &callDj_DeckJogWheelHold},
    {"callDj_DeckIncPitch", &callDj_DeckIncPitch},
    {"callDj_DeckLBLoad", &callDj_DeckLBLoad},
    {"callDj_DeckEditBpm", &callDj_DeckEditBpm},
    {"callDj_DeckSaveBpm", &callDj_DeckSaveBpm},
    {"callDj_DeckTapBpm", &callDj_DeckTapBpm},
    {"callDj_DeckLoopNormal64ths", &callDj_DeckLoopNormal64ths},
    {"callDj_DeckLoopInstant64ths", &callDj_DeckLoopInstant64ths},
    {"callDj_DeckCFAssign", &callDj_DeckCFAssign},
};

}  // namespace

// Returns nullptr for a null or unknown name.
ScriptCallHandler scriptCallHandler(const char* name) {
  if (name == nullptr) return nullptr;
  for (const NamedHandler& h : kHandlers) {
    if (std::strcmp(h.name, name) == 0) return h.function;
  }
  return nullptr;
}
