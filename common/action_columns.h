#pragma once
// The element and scope columns of the action rows (common/action_rows.inc) by id, usable at build time:
// the tables made from the rows' ZR_BIND and ZR_CALL lines check their lines against them. A retired id has
// no element and counts as global.
//
// Threads: constants; any thread.

#include "common/action_vocabulary.h"

inline constexpr int kActionElement[CACTION_COUNT] = {
#define ZR_ACTION(id, name, type, subtype, global) ELEMENT_##type,
#define ZR_ACTION_RANGE(id, name, type, subtype, global, minimum, maximum, start) ELEMENT_##type,
#define ZR_ACTION_RETIRED(id) ELEMENT_none,
#include "common/action_rows.inc"
};

inline constexpr bool kActionGlobal[CACTION_COUNT] = {
#define ZR_ACTION(id, name, type, subtype, global) (global) != 0,
#define ZR_ACTION_RANGE(id, name, type, subtype, global, minimum, maximum, start) (global) != 0,
#define ZR_ACTION_RETIRED(id) true,
#include "common/action_rows.inc"
};
