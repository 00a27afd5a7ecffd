#pragma once
// Action ids: the position of each action in the action vocabulary. Every skin control, engine
// node, shortcut, label and hint is keyed by one of these numbers, so they must never be
// renumbered; retired ids keep their place. The ids come from the rows of common/action_rows.inc.

enum CACTION_IDS : int {
#define ZR_ACTION(id, name, type, subtype, global) ACT_##name = id,
#define ZR_ACTION_RANGE(id, name, type, subtype, global, minimum, maximum, start) ACT_##name = id,
#define ZR_ACTION_RETIRED(id) ACT_retired_##id = id,
#include "common/action_rows.inc"
};
