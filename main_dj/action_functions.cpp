/*
 * Resolves function names to callbacks of a requested shape for the binding code. A name is first
 * looked for in the DJ action table, whose functions count as the Action shape, and then in a
 * fixed list holding the other shapes and the hand-bound actions. Each list entry keeps its
 * pointer cast to one plain function-pointer type, together with its shape. The typed getters
 * return null unless the name exists with exactly the requested shape, and only then cast the
 * pointer back to the type that shape names.
 */
#include "main_dj/action_functions.h"

#include <array>
#include <cstring>

#include "actions_dj/background_analysis.h"
#include "actions_dj/deck_scratch.h"
#include "actions_dj/dj_action_table.h"
#include "actions_dj/effect_actions.h"
#include "actions_dj/sampler_actions.h"
#include "actions_dj/skin/zr_library_dialog_actions.h"
#include "actions_dj/skin/zr_library_layout.h"
#include "actions_dj/skin/zr_list_actions.h"
#include "actions_dj/skin/zr_node_table_controls.h"
#include "actions_dj/skin/zr_search_box.h"
#include "actions_dj/skin/zr_sidelist_tabs.h"
#include "common/zr_logging.h"
#include "main_dj/column_order_dialog.h"
#include "main_dj/info_windows.h"
#include "main_dj/overlay_actions.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shader_actions.h"
#include "main_dj/skin_choice.h"
#include "main_dj/video_actions.h"
#include "main_dj/video_overlays_dialog.h"
#include "main_dj/zr_keyboard_shortcuts.h"
#include "main_dj/zr_midi_shortcuts.h"

namespace {

// The functions that exist, by name. A function pointer of any shape is stored as a plain void(*)() and
// converted back to its own shape on lookup (the shape says which).
using AnyFunction = void (*)();
// One named entry: its shape tells which callback type the stored pointer must be cast back to.
struct FunctionRow {
  const char* name;
  ZRActionShape shape;
  AnyFunction function;
};

// F may be any function-pointer type; casting it to AnyFunction and back to F gives the same
// pointer again.
template <typename F>
FunctionRow row(const char* name, ZRActionShape shape, F function) {
  return {name, shape, reinterpret_cast<AnyFunction>(function)};
}

// Deduced as a std::array of FunctionRow. Names are compared exactly with strcmp in order, so a
// repeated name would resolve to its first row. The edit-key entry is registered as
// OnCharEditText_Search, while its function is OnCharEditText_SearchSlot.
const std::array kFunctions = {
    row("Browser_OnListChanged", ZRActionShape::Action, &Browser_OnListChanged),
    row("enableVideoWindow", ZRActionShape::Action, &enableVideoWindow),
    row("FAboutApp", ZRActionShape::Action, &FAboutApp),
    row("FAddDialog", ZRActionShape::Action, &FAddDialog),
    row("FAddDir", ZRActionShape::Action, &FAddDir),
    row("FAddFiles", ZRActionShape::Action, &FAddFiles),
    row("FAnalyzeAllSongsFromList", ZRActionShape::Action, &FAnalyzeAllSongsFromList),
    row("FAnalyzeSongFromCursor", ZRActionShape::Action, &FAnalyzeSongFromCursor),
    row("FAudioPadFX_OnMove", ZRActionShape::Pointer, &FAudioPadFX_OnMove),
    row("FCfgApp", ZRActionShape::Action, &FCfgApp),
    row("FClearList", ZRActionShape::Action, &FClearList),
    row("FCloseApp", ZRActionShape::Action, &FCloseApp),
    row("FDeck_DropItem", ZRActionShape::Drop, &FDeck_DropItem),
    row("FSampler_DropItem", ZRActionShape::Drop, &FSampler_DropItem),
    row("FDeck_Scratch_Begin", ZRActionShape::Pointer, &FDeck_Scratch_Begin),
    row("FDeck_Scratch_Move", ZRActionShape::Pointer, &FDeck_Scratch_Move),
    row("FDeck_Scratch_Move_Wheel", ZRActionShape::Pointer, &FDeck_Scratch_Move_Wheel),
    row("FDeck_MIDI_Scratch", ZRActionShape::Pointer, &FDeck_MIDI_Scratch),
    row("FDeleteList", ZRActionShape::Action, &FDeleteList),
    row("FDragLineBottom", ZRActionShape::Action, &FDragLineBottom),
    row("FDragLineDown", ZRActionShape::Action, &FDragLineDown),
    row("FDragLineTop", ZRActionShape::Action, &FDragLineTop),
    row("FDragLineUp", ZRActionShape::Action, &FDragLineUp),
    row("FEditFileInfo", ZRActionShape::Action, &FEditFileInfo),
    row("FExportListAsCSV", ZRActionShape::Action, &FExportListAsCSV),
    row("FExportListAsM3U", ZRActionShape::Action, &FExportListAsM3U),
    row("FHistoryFilterDate", ZRActionShape::Action, &FHistoryFilterDate),
    row("FImportList", ZRActionShape::Action, &FImportList),
    row("FLearnKeysMidi", ZRActionShape::Action, &FLearnKeysMidi),
    row("FMaximizeApp", ZRActionShape::Action, &FMaximizeApp),
    row("FMinimizeApp", ZRActionShape::Action, &FMinimizeApp),
    row("FNewList", ZRActionShape::Action, &FNewList),
    row("FRemoveLine", ZRActionShape::Action, &FRemoveLine),
    row("FSearchStop", ZRActionShape::Action, &FSearchStop),
    row("FSelectPlaylistTab", ZRActionShape::Action, &FSelectPlaylistTab),
    row("FSetFiltering", ZRActionShape::Action, &FSetFiltering),
    row("FSetHighlightColor", ZRActionShape::Action, &FSetHighlightColor),
    row("FShowHints", ZRActionShape::Action, &FShowHints),
    row("FShowInfoWindow", ZRActionShape::Action, &FShowInfoWindow),
    row("FShuffle", ZRActionShape::Action, &FShuffle),
    row("FSidelistSwitchToAutomixList", ZRActionShape::Action, &FSidelistSwitchToAutomixList),
    row("FSidelistSwitchToRotationList", ZRActionShape::Action, &FSidelistSwitchToRotationList),
    row("FSortList", ZRActionShape::Action, &FSortList),
    row("FVideoFXOnChange", ZRActionShape::Action, &FVideoFXOnChange),
    row("FVideoOverlaysOnChange", ZRActionShape::Action, &FVideoOverlaysOnChange),
    row("FVideoTransitionOnChange", ZRActionShape::Action, &FVideoTransitionOnChange),
    row("FVideoShaderOnChange", ZRActionShape::Action, &FVideoShaderOnChange),
    row("OnCharBrowser", ZRActionShape::TableKey, &OnCharBrowser),
    row("OnCharEditText_Search", ZRActionShape::EditKey, &OnCharEditText_SearchSlot),
    row("OnCharPlaylist", ZRActionShape::TableKey, &OnCharPlaylist),
    row("OnCharSidelist", ZRActionShape::TableKey, &OnCharSidelist),
    row("OnDoubleClickPlaylist", ZRActionShape::Action, &OnDoubleClickPlaylist),
    row("OnDoubleClickSidelist", ZRActionShape::Action, &OnDoubleClickSidelist),
    row("OnDragSplitterBrowser", ZRActionShape::Pointer, &OnDragSplitterBrowser),
    row("OnDragSplitterList", ZRActionShape::Pointer, &OnDragSplitterList),
    row("OnFunctionEditText_Search", ZRActionShape::Action, &OnFunctionEditText_Search),
    row("FSendLoopToOnChange", ZRActionShape::Action, &FSendLoopToOnChange),
    row("OnDropdownChange_Sampler", ZRActionShape::Action, &OnDropdownChange_Sampler),
    row("OnDropdownChange_SamplerBeats", ZRActionShape::Action, &OnDropdownChange_SamplerBeats),
    row("OnKBFocusPlaylistOrSideList", ZRActionShape::Action, &OnKBFocusPlaylistOrSideList),
    row("OnMenuCommand_Browser", ZRActionShape::Menu, &OnMenuCommand_Browser),
    row("OnMenuCommand_Playlist_or_Sidelist", ZRActionShape::Menu, &OnMenuCommand_Playlist_or_Sidelist),
    row("reloadMidi", ZRActionShape::Action, &reloadMidi),
    row("reloadSkin", ZRActionShape::Action, &reloadSkin),
    row("setVisibleVideoOverlays", ZRActionShape::Action, &setVisibleVideoOverlays),
    row("showReorderColumnsDialog", ZRActionShape::Action, &showReorderColumnsDialog),
    row("showVideoOverlaysDialog", ZRActionShape::Action, &showVideoOverlaysDialog),
};

// The skin actions come from their rows in the action table; the rest (other shapes, and functions no
// skin control binds by row) from the list above.
bool findFunction(const char* name, FunctionRow* found) {
  // A null name is never found.
  if (name == nullptr) return false;
  // The action table wins: a name present in both places resolves to the table's function, as an
  // Action.
  if (ZRActionCallback action = findDjActionFunction(name)) {
    *found = row(name, ZRActionShape::Action, action);
    return true;
  }
  for (const FunctionRow& r : kFunctions) {
    if (std::strcmp(r.name, name) == 0) {
      *found = r;
      return true;
    }
  }
  return false;
}

template <typename F>
F lookup(const char* name, ZRActionShape shape) {
  // Value-initialised, so its fields are null if nothing is found.
  FunctionRow r{};
  // Example: pointerActionFunction("FDeck_DropItem") finds the row, but its shape is Drop, so the
  // result is null and the binder notes a failure.
  if (!findFunction(name, &r) || r.shape != shape) return nullptr;
  return reinterpret_cast<F>(r.function);
}

}  // namespace

// Each getter ties one shape to its callback type.
ZRActionCallback actionFunction(const char* name) {
  return lookup<ZRActionCallback>(name, ZRActionShape::Action);
}
ZRPointerActionCallback pointerActionFunction(const char* name) {
  return lookup<ZRPointerActionCallback>(name, ZRActionShape::Pointer);
}
ZRDropCallbackUser dropActionFunction(const char* name) {
  return lookup<ZRDropCallbackUser>(name, ZRActionShape::Drop);
}
ZRKeySlotCallback tableKeyActionFunction(const char* name) {
  return lookup<ZRKeySlotCallback>(name, ZRActionShape::TableKey);
}
ZREditKeyCallback editKeyActionFunction(const char* name) {
  return lookup<ZREditKeyCallback>(name, ZRActionShape::EditKey);
}
ZRMenuSlotCallback menuActionFunction(const char* name) {
  return lookup<ZRMenuSlotCallback>(name, ZRActionShape::Menu);
}

// Reports the shape without casting anything; shape may be null when only existence matters.
bool isActionFunctionAvailable(const char* name, ZRActionShape* shape) {
  FunctionRow r{};
  if (!findFunction(name, &r)) return false;
  if (shape != nullptr) *shape = r.shape;
  return true;
}

// Lists only the fixed rows, not the action table's names, so a name can be available without
// being listed.
std::vector<const char*> listedActionFunctionNames() {
  std::vector<const char*> names;
  names.reserve(kFunctions.size());
  for (const FunctionRow& r : kFunctions) names.push_back(r.name);
  return names;
}
