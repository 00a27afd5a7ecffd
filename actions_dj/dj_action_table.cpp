#include "actions_dj/dj_action_table.h"

#include <cstring>

#include "actions_dj/automix_actions.h"
#include "actions_dj/bpm_editor.h"
#include "actions_dj/deck_cues.h"
#include "actions_dj/deck_display.h"
#include "actions_dj/deck_live_input.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/deck_loops.h"
#include "actions_dj/deck_pads.h"
#include "actions_dj/deck_scratch.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/deck_transport.h"
#include "actions_dj/effect_actions.h"
#include "actions_dj/karaoke_rotation.h"
#include "actions_dj/mixer_actions.h"
#include "actions_dj/preview_actions.h"
#include "actions_dj/recording_action.h"
#include "actions_dj/sampler_actions.h"
#include "common/action_ids.h"
#include "common/action_columns.h"
#include "common/action_vocabulary.h"

namespace {

using S = ZRDjSlot;

// The ZR_BIND lines of the action table. The function's name comes from the function itself, so the two
// never disagree; the scope comes from the action's row.
constexpr ZRDjActionBinding kBindings[] = {
#define ZR_BIND(name, slot, function, param) \
  {ACT_##name, S::slot, function, param, !kActionGlobal[ACT_##name], #function},
#include "common/action_rows.inc"
};

// The action table's lines in order: an action row as its id, a ZR_BIND line as -1 - its action's id.
constexpr int kLines[] = {
#define ZR_ACTION(id, name, type, subtype, global) id,
#define ZR_ACTION_RANGE(id, name, type, subtype, global, minimum, maximum, start) id,
#define ZR_ACTION_RETIRED(id) id,
#define ZR_BIND(name, slot, function, param) -1 - ACT_##name,
#include "common/action_rows.inc"
};

// A binding written under another action's row would bind a control its reader does not expect.
constexpr bool everyBindingStandsUnderItsAction() {
  int current = -1;
  for (int line : kLines) {
    if (line >= 0) {
      current = line;
    } else if (-1 - line != current) {
      return false;
    }
  }
  return true;
}

// Sliders take change and track, drop-downs a selection, everything else the press and release slots: a
// slot the element does not have is never called.
constexpr bool slotFitsElement(ZRDjSlot slot, int element) {
  switch (slot) {
    case S::Change:
    case S::Track:
      return element == ELEMENT_slider;
    case S::Select:
      return element == ELEMENT_dropdownlist;
    default:
      return element != ELEMENT_slider && element != ELEMENT_dropdownlist && element != ELEMENT_none;
  }
}

constexpr bool everySlotFitsItsElement() {
  for (const ZRDjActionBinding& row : kBindings) {
    if (!slotFitsElement(row.slot, kActionElement[row.action])) return false;
  }
  return true;
}

static_assert(everyBindingStandsUnderItsAction(), "a ZR_BIND line stands under its own action's row");
static_assert(everySlotFitsItsElement(), "a ZR_BIND line's slot is one its action's element has");

}  // namespace

const ZRDjActionBinding* djActionBindings(int& count) {
  count = static_cast<int>(sizeof kBindings / sizeof kBindings[0]);
  return kBindings;
}

const ZRDjActionBinding* findDjActionBinding(int action, ZRDjSlot slot) {
  for (const ZRDjActionBinding& row : kBindings) {
    if (row.action == action && row.slot == slot) return &row;
  }
  return nullptr;
}

ZRActionCallback findDjAction(int action, ZRDjSlot slot) {
  const ZRDjActionBinding* row = findDjActionBinding(action, slot);
  return row != nullptr ? row->function : nullptr;
}

ZRActionCallback findDjAction(const char* actionName, ZRDjSlot slot) {
  return actionName != nullptr ? findDjAction(GetActionIndex(actionName), slot) : nullptr;
}

ZRActionCallback findDjActionFunction(const char* name) {
  if (name == nullptr) return nullptr;
  for (const ZRDjActionBinding& row : kBindings) {
    if (std::strcmp(row.functionName, name) == 0) return row.function;
  }
  return nullptr;
}
