// The fixed action vocabulary, made from the action rows (common/action_rows.inc).
// Rows with an empty name are retired ids: kept so every later id keeps its number,
// never returned by a name lookup and never given a node.

#include "common/action_vocabulary.h"

#include <cstring>

// clang-format off
// The rows of common/action_rows.inc, each checked to stand at its own id.
const ZRActionRow CZRGETACTIONS[CACTION_COUNT] = {
#define ZR_ACTION(id, name, type, subtype, global) {#name, ELEMENT_##type, subtype, global, false, 0, 0, kRangeKeepsPos},
#define ZR_ACTION_RANGE(id, name, type, subtype, global, minimum, maximum, start) \
  {#name, ELEMENT_##type, subtype, global, true, minimum, maximum, start},
#define ZR_ACTION_RETIRED(id) {"", ELEMENT_none, 0, 1, false, 0, 0, kRangeKeepsPos},
#include "common/action_rows.inc"
};
// clang-format on

namespace {

// The ids in row order: each must be its row's position, so a row added in the middle, dropped or
// numbered twice fails the build instead of renumbering every later action.
constexpr int kRowIds[] = {
#define ZR_ACTION(id, name, type, subtype, global) id,
#define ZR_ACTION_RANGE(id, name, type, subtype, global, minimum, maximum, start) id,
#define ZR_ACTION_RETIRED(id) id,
#include "common/action_rows.inc"
};

constexpr bool rowsStandAtTheirIds() {
  for (int i = 0; i < static_cast<int>(sizeof kRowIds / sizeof kRowIds[0]); ++i) {
    if (kRowIds[i] != i) return false;
  }
  return true;
}

static_assert(sizeof kRowIds / sizeof kRowIds[0] == CACTION_COUNT, "one action row per id");
static_assert(rowsStandAtTheirIds(), "every action row stands at its own id");
static_assert(ACT_action_lastaction == CACTION_COUNT - 1, "action_lastaction closes the table");

}  // namespace

// clang-format off

const char* const CACTIONTYPES_TAGNAMES[CACTIONTYPES_COUNT] = {
    "none",  // 0
    "button",  // 1
    "slider",  // 2
    "textarea",  // 3
    "image",  // 4
    "backsolid",  // 5
    "dropzone",  // 6
    "dropdownlist",  // 7
    "browser",  // 8
    "list",  // 9
    "editarea",  // 10
    "vumeter",  // 11
    "sounddisplay",  // 12
    "xypad",  // 13
    "rounded_progress",  // 14
    "playlive",  // 15
    "wheel",  // 16
    "beatpos",  // 17
    "beatdiff",  // 18
    "video",  // 19
    "flow",  // 20
    "seqpos",  // 21
    "cfcurve",  // 22
    "waveform",  // 23
    "grid",  // 24
    "group",  // 25
    "unknown",  // 26
};

const char* const resizingTags[RESIZING_TAGS_COUNT] = {
    "width", "posx", "upx", "overx", "downx", "selx",
    "overselx", "downselx", "onx", "cursorwidth", "cursorupx", "cursoroverx",
    "iconx", "maskx", "progressmaskx", "transparentwheelx", "defimgx", "pressedx",
    "cellcursorx", "cellselectedx", "celloverx", "celloverw", "celloveroffsetx", "celloverspacex",
    "cue1x", "cue2x", "cue3x", "cue4x", "cue5x", "cue1w",
    "cue2w", "cue3w", "cue4w", "cue5w", "fontoffsetx", "height",
    "posy", "upy", "overy", "downy", "sely", "oversely",
    "downsely", "ony", "cursorheight", "cursorupy", "cursorovery", "icony",
    "masky", "progressmasky", "transparentwheely", "defimgy", "pressedy", "cellcursory",
    "cellselectedy", "cellovery", "celloverh", "celloveroffsety", "celloverspacey", "cue1y",
    "cue2y", "cue3y", "cue4y", "cue5y", "cue1h", "cue2h",
    "cue3h", "cue4h", "cue5h", "fontoffsety", "iconsize", "iconspace",
    "radius", "innerradius", "roundrectradius", "cursorsize", "size", "elementwidth",
    "firstelementoffset", "granularity", "offsetbegin", "offsetend", "cursorpos", "celloffset",
    "cellwidth", "cellheight", "linewidth", "linesize", "fontsize",
};
// clang-format on

int GetActionIndex(const char* name) {
  if (name == nullptr || name[0] == '\0') return ACT_action_none;
  for (int id = 0; id < CACTION_COUNT; ++id) {
    if (std::strcmp(CZRGETACTIONS[id].name, name) == 0) return id;
  }
  return ACT_action_none;
}

int GetActionTypeTagIndex(const char* tag) {
  if (tag == nullptr) return ELEMENT_none;
  for (int type = 0; type < CACTIONTYPES_COUNT; ++type) {
    if (std::strcmp(CACTIONTYPES_TAGNAMES[type], tag) == 0) return type;
  }
  return ELEMENT_none;
}

const char* GetActionName(int id) {
  return CZRGETACTIONS[id].name;
}
int GetActionType(int id) {
  return CZRGETACTIONS[id].type;
}
int GetActionSubType(int id) {
  return CZRGETACTIONS[id].subtype;
}
int GetActionGlobal(int id) {
  return CZRGETACTIONS[id].global;
}

bool isActionOkForResize(const char* name) {
  for (const char* tag : resizingTags) {
    if (std::strcmp(tag, name) == 0) return true;
  }
  return false;
}
