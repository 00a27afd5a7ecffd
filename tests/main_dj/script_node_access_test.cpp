// Script access to the engine nodes: the list panels' focus, node commands, and every deck, id and slot a
// script may pass out of range.

#include "main_dj/script_node_access.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/action_ids.h"
#include "common/action_vocabulary.h"
#include "controllers/controller_call_table.h"
#include "controllers/controller_host.h"
#include "controllers/controller_script_api.h"
#include "controllers/zr_javascript.h"
#include "engine_nodes_fixture.h"
#include "gui_nodes/zr_node_button.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "main_dj/controllers_start.h"
#include "main_dj/main_thread_messages.h"
#include "main_dj/zr_shell.h"

namespace orvel_test {
namespace {

using ScriptNodeAccess = EngineNodesTest;

TEST_F(ScriptNodeAccess, ToggleSelectCyclesThroughTheThreeListPanels) {
  ZRDrawNode* playlist = manager->getNode("playlist", -1);
  ZRDrawNode* sidelist = manager->getNode("sidelist", -1);
  ZRDrawNode* browser = manager->getNode("browser", -1);
  ASSERT_TRUE(playlist && sidelist && browser);
  manager->changeKBFocusToNode(playlist);
  callDj_LBToggleSelect(0, 0, 0);
  EXPECT_EQ(manager->getKBFocusNode(), sidelist);
  callDj_LBToggleSelect(0, 0, 0);
  EXPECT_EQ(manager->getKBFocusNode(), browser);
  callDj_LBToggleSelect(0, 0, 0);
  EXPECT_EQ(manager->getKBFocusNode(), playlist);
  callDj_LBListSelect(0, 0, 0);
  EXPECT_EQ(manager->getKBFocusNode(), sidelist);
  callDj_LBBrowserSelect(0, 0, 0);
  EXPECT_EQ(manager->getKBFocusNode(), browser);
  callDj_LBListSelect(0, 0, 0);
  EXPECT_EQ(manager->getKBFocusNode(), playlist);
}

TEST_F(ScriptNodeAccess, NodeCommandsHideShowAndSwitch) {
  bindAll();
  auto* monitor = node<ZRNodeButton>("deck_key_lock", 1);
  ASSERT_NE(monitor, nullptr);
  monitor->setSwitchMode(true);
  callNode_impl("deck_key_lock", 1, "buttonSetSwitch", 1, 0, 0, nullptr);
  EXPECT_TRUE(monitor->getSwitched());
  controllerCallFunctionCallback(3, ACT_deck_key_lock, 1, 0, 0);
  EXPECT_FALSE(monitor->getSwitched());
  ZRDrawNode* play = manager->getNode("deck_play_pause", 0);
  ZRDrawNode* otherDeck = manager->getNode("deck_play_pause", 1);
  const int otherShown = otherDeck->shown;
  callDj_Show(0, ACT_deck_play_pause, 0);
  EXPECT_NE(play->shown, 0);
  EXPECT_EQ(otherDeck->shown, otherShown);
  callDj_Hide(0, ACT_deck_play_pause, 0);
  EXPECT_EQ(play->shown, 0);
  auto* pitch = node<ZRNodeSliderKnob>("deck_pitch", 0);
  callDj_DeckIncPitch(-20, 0, 0);
  EXPECT_EQ(pitch->GetPos(), 100);
}

// A script passes any numbers: nothing may reach outside the node table or the deck and slot tables.
TEST_F(ScriptNodeAccess, OutOfRangeDecksIdsAndSlotsTouchNothing) {
  bindAll();
  const int decks[] = {INT_MIN, -1000, -3, -2, 2, 3, 726, 727, 1000, INT_MAX};
  const int ids[] = {INT_MIN, -1, 0, 727, 728, 2181, 100000, INT_MAX};
  for (int deck : decks) {
    for (int id : ids) {
      callDj_Hide(deck, id, 0);
      callDj_Show(deck, id, 0);
      controllerCallFunctionCallback(1, id, deck, 127, 0);
      controllerCallFunctionCallback(3, id, deck, 1, 0);
      controllerCallFunctionCallback(4, id, deck, 64, 0);
      utilFunc_PressButton(id, deck, -1, false);
    }
    callNode_impl("deck_play_pause", deck, "buttonSetSwitch", 1, 0, 0, nullptr);
    callNode_impl("no_such_action", deck, "buttonSetOver", 1, 0, 0, nullptr);
    callDj_DeckSearchJW(5, 10, deck);
    callDj_DeckScratchJW(5, 10, deck);
    callDj_DeckJogWheelHold(1, 0, deck);
    callDj_DeckIncPitch(3, 0, deck);
    callDj_DeckLoopNormal64ths(64, 0, deck);
    callDj_DeckLoopInstant64ths(0, 0, deck);
    callDj_DeckCFAssign(0, 0, deck);
    callDj_DeckEditBpm(-1, 0, deck);
    callDj_DeckTapBpm(100, 0, deck);
    callDj_DeckLBLoad(0, 0, deck);
  }
  for (int slot : {INT_MIN, -1, 0, 9, 100, INT_MAX}) {
    callDj_SamplerPlay(slot, 0, 0);
    callDj_SamplerStop(slot, 0, 0);
    callDj_SamplerInstant(slot, 1, 0);
    callDj_SamplerVolume(slot, 50, 0);
  }
  for (int type : {-1, 3, 99}) callDj_DeckCFAssign(type, 0, 0);
  EXPECT_EQ(callNode_impl(nullptr, 0, "buttonSetOver", 1, 0, 0, nullptr), -1);
  // A deck that cannot be a player does not become the tap tempo's deck.
  theShell().execute__callDj_DeckTapBpm_deck.store(0);
  callDj_DeckTapBpm(100, 0, 7);
  EXPECT_EQ(theShell().execute__callDj_DeckTapBpm_deck.load(), 0);
}

TEST_F(ScriptNodeAccess, SkinChangeIsKeptForTheMainThreadAndTouchesNoNode) {
  char name[2048];
  while (takeRequestedSkinChange(name, sizeof name)) {
  }
  EXPECT_EQ(callNode_impl("skinChange", 0, "Orvel", 0, 0, 0, nullptr), -1);
  ASSERT_TRUE(takeRequestedSkinChange(name, sizeof name));
  EXPECT_STREQ(name, "Orvel");
  EXPECT_FALSE(takeRequestedSkinChange(name, sizeof name));
  // A name longer than the 1023 bytes kept is cut, never written past the store.
  const std::string longName(5000, 'k');
  callNode_impl("skinChange", 0, longName.c_str(), 0, 0, 0, nullptr);
  ASSERT_TRUE(takeRequestedSkinChange(name, sizeof name));
  EXPECT_EQ(std::string(name).size(), 1023u);
}

// Every row of the scripts' call table reaches something: a handler the program has (never the log's
// "controller call: no handler named") or the node of an action, which the engine makes whatever the skin
// shows. A row that reached neither would make a script's call do nothing without a word.
TEST_F(ScriptNodeAccess, EveryRowOfTheCallTableReachesAHandlerOrANode) {
  const ZRCallDjFunction* rows = getCallDjFunctions();
  const int total = getCallDjFunctionsTotal();
  ASSERT_GT(total, 250);
  for (int i = 0; i < total; ++i) {
    const ZRCallDjFunction& row = rows[i];
    if (row.handler != nullptr) {
      EXPECT_NE(scriptCallHandler(row.handler), nullptr) << row.name << ": " << row.handler;
    } else {
      ASSERT_NE(row.action, nullptr) << row.name;
      EXPECT_GT(GetActionIndex(row.action), 0) << row.name << ": " << row.action;
      EXPECT_NE(manager->getNode(row.action, row.global != 0 ? -1 : 0), nullptr)
          << row.name << ": " << row.action;
      EXPECT_GE(row.actionType, 1) << row.name;
      EXPECT_LE(row.actionType, 4) << row.name;
    }
  }
  EXPECT_EQ(scriptCallHandler("callDj_NoSuchHandler"), nullptr);
  EXPECT_EQ(scriptCallHandler(nullptr), nullptr);
}

// A script's call, as the shipped generic script makes it, reaches the control the user would move: the
// value in (a 0..127 controller value, or a switch's state), the control's state out, through the
// program's own host.
enum class Out { Min, Middle, Max, Off, On };

struct ScriptCallCase {
  const char* call;
  const char* action;
  int deck;
  Out expected;
};

void PrintTo(const ScriptCallCase& c, std::ostream* out) {
  *out << c.call;
}

class ScriptCallsOnControls : public ScriptNodeAccess,
                              public ::testing::WithParamInterface<ScriptCallCase> {};

TEST_P(ScriptCallsOnControls, TheValueInIsTheControlsStateOut) {
  const ScriptCallCase& c = GetParam();
  bindAll();
  auto js = ZRJavaScript::create(std::string("function run() { ") + c.call + "; }");
  ASSERT_TRUE(js->isOk());
  defineSkinScriptFunctions(*js);
  setControllerHost(shellControllerHost());
  const bool ran = js->callFunction("run", 0, nullptr, true);
  setControllerHost(nullptr);
  ASSERT_TRUE(ran);
  if (c.expected == Out::Off || c.expected == Out::On) {
    auto* button = node<ZRNodeButton>(c.action, c.deck);
    ASSERT_NE(button, nullptr) << c.action;
    EXPECT_EQ(button->getSwitched(), c.expected == Out::On);
    return;
  }
  auto* slider = node<ZRNodeSliderKnob>(c.action, c.deck);
  ASSERT_NE(slider, nullptr) << c.action;
  const int min = slider->getMin(), max = slider->getMax();
  const int expected = c.expected == Out::Min ? min : c.expected == Out::Max ? max : (min + max) / 2;
  EXPECT_NEAR(slider->GetPos(), expected, (max - min) / 100.0) << "range " << min << ".." << max;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScriptCallsOnControls,
    ::testing::Values(ScriptCallCase{"call('setCrossfader', 0)", "crossfader", -1, Out::Min},
                      ScriptCallCase{"call('setCrossfader', 127)", "crossfader", -1, Out::Max},
                      ScriptCallCase{"call('setDeckVolume', 1, 0)", "deck_volume", 1, Out::Min},
                      ScriptCallCase{"call('setDeckEqLow', 0, 127)", "deck_eq_low", 0, Out::Max},
                      ScriptCallCase{"call('setDeckEqHigh', 1, 0)", "deck_eq_high", 1, Out::Min},
                      ScriptCallCase{"call('setDeckPitch', 1, 64)", "deck_pitch", 1, Out::Middle},
                      ScriptCallCase{"call('setDeckMonitor', 0, 1)", "deck_monitor", 0, Out::On},
                      // A deck beyond B is no deck: deck B's volume stays at its full default.
                      ScriptCallCase{"call('setDeckVolume', 2, 0)", "deck_volume", 1, Out::Max}));

}  // namespace
}  // namespace orvel_test
