/*
 * Maps the script command call(name, ...) onto rows of a compile-time table, kRows. A row either
 * runs a named shell handler or presses, switches or moves an action of the vocabulary through the
 * installed ZRControllerHost. callDj picks the row by name and argument count, reads the deck,
 * value and param from the script's arguments, and captures them by value in a closure. The
 * closure runs at once, is posted to the main thread, or is queued in afterCalls until
 * runDeferredScriptWork drains it. Two static_asserts check the table while the program is
 * compiled.
 */
#include "controllers/controller_call_table.h"

#include <cstring>
#include <vector>

#include "common/action_columns.h"
#include "common/action_vocabulary.h"
#include "common/zr_logging.h"
#include "controllers/controller_host.h"
#include "controllers/zr_javascript.h"

namespace {

// How a call reaches its action (actionType), and on which thread (flags), by the words of ZR_CALL.
constexpr int kHow_press = 1, kHow_switch = 3, kHow_move = 4;
// The kThread_ words map the ZR_CALL thread column onto the flag bits that callDj tests. now is 0,
// so a row runs inside the script call itself.
constexpr int kThread_now = 0, kThread_main = kCallOnMainThread, kThread_after = kCallAfterScript;

// A deck's slider takes call(name, deck, value); every other action call(name, value) or call(name, deck).
constexpr int minimumArguments(int how, bool global) {
  // Example: a per-deck slider has minimum 2, so it needs at least three arguments, as in
  // call("x", 0, 64). Every other row accepts call("x", v) once the count is 2 or more.
  return how == kHow_move && !global ? 2 : 1;
}

// clang-format off
// The calls to shell handlers, then the ZR_CALL lines of the action table.
constexpr ZRCallDjFunction kRows[] = {
    {"lbMoveCursor", "callDj_MoveLBCursorInc", nullptr, 0, 1, 1, -1, 0},
    {"setPitchRange", "callDj_SetPitchRange", nullptr, 0, 1, 1, -1, 0},
    {"record", "callDj_RecordingAudio", nullptr, 0, 1, 1, -1, 0},
    {"samplerPlay", "callDj_SamplerPlay", nullptr, 0, 1, 1, -1, 0},
    {"samplerStop", "callDj_SamplerStop", nullptr, 0, 1, 1, -1, 0},
    {"samplerInstant", "callDj_SamplerInstant", nullptr, 0, 1, 1, -1, 0},
    {"samplerVolume", "callDj_SamplerVolume", nullptr, 0, 1, 1, -1, 0},
    {"hide", "callDj_Hide", nullptr, 0, 1, 1, -1, 0},
    {"show", "callDj_Show", nullptr, 0, 1, 1, -1, 0},
    {"sleep", "callDj_Sleep", nullptr, 0, 1, 1, -1, 0},
    {"lbToggleSelect", "callDj_LBToggleSelect", nullptr, 0, 1, 1, -1, 0},
    {"lbBrowserSelect", "callDj_LBBrowserSelect", nullptr, 0, 1, 1, -1, 0},
    {"lbListSelect", "callDj_LBListSelect", nullptr, 0, 1, 1, -1, 0},
    {"searchDeckJW", "callDj_DeckSearchJW", nullptr, 0, 0, 2, 100, 0},
    {"scratchDeckJW", "callDj_DeckScratchJW", nullptr, 0, 0, 2, 100, 0},
    {"moveDeckJogWheel", "callDj_DeckJogWheelMove", nullptr, 0, 0, 2, 100, 0},
    {"holdDeckJogWheel", "callDj_DeckJogWheelHold", nullptr, 0, 0, 1, -1, 0},
    {"moveDeckPitch", "callDj_DeckIncPitch", nullptr, 0, 0, 2, -1, 0},
    {"deckLBLoad", "callDj_DeckLBLoad", nullptr, 0, 0, 1, -1, 0},
    {"deckEditBpm", "callDj_DeckEditBpm", nullptr, 0, 0, 1, -1, 0},
    {"deckSaveBpm", "callDj_DeckSaveBpm", nullptr, 0, 0, 1, -1, 0},
    {"deckTapBpm", "callDj_DeckTapBpm", nullptr, 0, 0, 1, -1, 0},
    {"deckLoopNormal64ths", "callDj_DeckLoopNormal64ths", nullptr, 0, 0, 1, -1, 0},
    {"deckLoopInstant64ths", "callDj_DeckLoopInstant64ths", nullptr, 0, 0, 1, -1, 0},
    {"deckSetCFAssign", "callDj_DeckCFAssign", nullptr, 0, 0, 1, -1, 0},
#define ZR_CALL(name, script, how, thread)                                                \
  {#script, nullptr, #name, kHow_##how, kActionGlobal[ACT_##name] ? 1 : 0,                       \
   minimumArguments(kHow_##how, kActionGlobal[ACT_##name]), -1, kThread_##thread, ACT_##name},
#include "common/action_rows.inc"
};
// clang-format on

constexpr bool sameText(const char* a, const char* b) {
  // A constexpr string equality, because strcmp cannot run inside the static_asserts.
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The lookup takes the first row of a name: a second row of the same name would never run.
constexpr bool everyCallNameOnce() {
  // Every pair of rows is compared, so the cost grows with the square of the row count. This is
  // paid only at compile time.
  for (const ZRCallDjFunction& a : kRows) {
    for (const ZRCallDjFunction& b : kRows) {
      if (&a != &b && sameText(a.name, b.name)) return false;
    }
  }
  return true;
}

// A press or a switch reaches a button, a move a slider: anything else would do nothing.
constexpr bool everyCallFitsItsElement() {
  // Rows without an action name are handler rows and carry no element, so they are skipped.
  for (const ZRCallDjFunction& row : kRows) {
    if (row.action == nullptr) continue;
    const int element = kActionElement[row.actionId];
    if (row.actionType == kHow_move ? element != ELEMENT_slider : element != ELEMENT_button) return false;
  }
  return true;
}

static_assert(everyCallNameOnce(), "every script call name stands on one row");
static_assert(everyCallFitsItsElement(), "a ZR_CALL line's how fits its action's element");

// Touched only from the render thread, per the header, with no lock.
std::vector<std::function<void()>> afterCalls;

}  // namespace

const ZRCallDjFunction* getCallDjFunctions() {
  return kRows;
}

int getCallDjFunctionsTotal() {
  return static_cast<int>(sizeof kRows / sizeof kRows[0]);
}

bool callDj(int count, const TJSParam* arguments) {
  // Always answers true to the script: a bad call is logged or ignored, never raised as a script
  // error.
  if (count < 1 || arguments == nullptr) return true;
  const std::string& name = arguments[0].text;
  const ZRCallDjFunction* row = nullptr;
  bool named = false;
  for (const ZRCallDjFunction& r : kRows) {
    // The name must match exactly, in the same letter case.
    if (name != r.name) continue;
    named = true;
    // Example: searchDeckJW has minArguments 2. call("searchDeckJW", 1) has count 2 and is
    // refused. call("searchDeckJW", 1, 5) has count 3 and is accepted.
    if (r.minArguments < count) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) {
    // Logs the parameter count only when the name exists. An unknown name is logged with 0
    // parameters.
    ZRLOG("js function '%s' (%d params) unknown or bad params\n", name.c_str(), named ? count - 1 : 0);
    return true;
  }
  // Missing arguments take the row's default: -1 for most rows, and 100 for the jog-wheel search,
  // scratch and move rows.
  auto arg = [&](int i) { return i < count ? arguments[i].intValue : row->defaultInt; };
  int deck = -1;
  int value = 0;
  int param = 0;
  if (row->global != 0) {
    value = arg(1);
    param = arg(2);
  } else {
    deck = arg(1);
    // A negative deck means deck 0. A deck above 1 makes the call do nothing.
    if (deck < 0) deck = 0;
    if (deck > 1) return true;
    value = arg(2);
    param = arg(3);
  }
  ZRControllerHost* host = controllerHost();
  if (host == nullptr) return true;
  const int actionId = row->actionId;
  const int type = row->actionType;
  const char* handler = row->handler;
  // Everything is captured by value, because the work may run after the script's argument array is
  // gone.
  auto run = [host, handler, actionId, type, deck, value, param] {
    if (handler != nullptr) {
      if (!host->callHandler(handler, value, param, deck))
        ZRLOG("error: controller call: no handler named %s", handler);
    } else {
      host->pressAction(type, actionId, deck, value, param);
    }
  };
  // The main-thread flag is tested first, so it wins when a row carries both bits.
  if ((row->flags & kCallOnMainThread) != 0) {
    host->runOnMainThread(run);
  } else if ((row->flags & kCallAfterScript) != 0) {
    runAfterScriptCalls(run);
  } else {
    run();
  }
  return true;
}

void runAfterScriptCalls(std::function<void()> work) {
  afterCalls.push_back(std::move(work));
}

void runDeferredScriptWork() {
  // Work queued by the work itself (a reload initialises controllers, whose scripts may call again) waits
  // for the next safe point.
  std::vector<std::function<void()>> work;
  // Swapping before the loop means work queued during the loop lands in the now-empty afterCalls
  // and waits for the next call.
  work.swap(afterCalls);
  for (auto& w : work) w();
}
