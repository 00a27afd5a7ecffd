#pragma once
// The action functions the bindings store into the skin nodes, found by name: the skin actions by their
// rows in the action table (actions_dj/dj_action_table.h), the other shapes and the application's own
// functions by the list in action_functions.cpp. A name neither knows, or a function asked for in another
// shape than its own, gives null: the bindings log it and leave the slot empty, and their tests fail.
//
// Threads: lookups are stateless and may run on any thread.

#include <vector>

#include "gui/zr_draw_node.h"
#include "gui/zr_node_events.h"
#include "gui_nodes/zr_control_callbacks.h"

// The callback shapes of the node slots.
enum class ZRActionShape : int {
  Action,    // ZRActionCallback: buttons, sliders, drop-downs, texts, table slots
  Pointer,   // ZRPointerActionCallback: waveforms, jog wheel, pad, splitters
  Drop,      // ZRDropCallbackUser: a node that takes dropped tracks
  TableKey,  // ZRKeySlotCallback: keys a track table or the browser does not handle
  EditKey,   // void (key, modifiers, node): keys of the search field
  Menu,      // ZRMenuSlotCallback: menu commands of the track tables and the browser
};

using ZREditKeyCallback = void (*)(int key, int modifiers, ZRDrawNode* node);

// The function of name in the shape asked for; null for a name the table does not know, or a function of
// another shape (the caller logs it).
ZRActionCallback actionFunction(const char* name);
ZRPointerActionCallback pointerActionFunction(const char* name);
ZRDropCallbackUser dropActionFunction(const char* name);
ZRKeySlotCallback tableKeyActionFunction(const char* name);
ZREditKeyCallback editKeyActionFunction(const char* name);
ZRMenuSlotCallback menuActionFunction(const char* name);

// The table itself, for the tests.
// True when name is in the action table or the function list; shape receives its shape.
bool isActionFunctionAvailable(const char* name, ZRActionShape* shape = nullptr);
// The names of the function list (the action table's rows are not among them), in its order.
std::vector<const char*> listedActionFunctionNames();
