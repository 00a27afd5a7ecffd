/*
 * Turns toolkit key events into skin key codes and modifier masks, and handles the keys that no
 * focused node took. handleShortcutKey first checks the ranges, then the fixed keys. It then
 * either learns the key for the learn target or runs the shortcut that the keyboard table maps it
 * to. The table's lock is held only while the table is read or edited. FOnCharDefaultHandler is
 * the entry point, and it finds the main window's node manager.
 */
#include "main_dj/zr_keyboard_shortcuts.h"

#include <wx/defs.h>

#include <atomic>

#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/zr_logging.h"
#include "common/zr_preferences.h"
#include "gui/zr_draw_node.h"
#include "gui/zr_node_events.h"
#include "gui/zr_node_manager.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "main_dj/zr_shortcut_tables.h"

namespace {

constexpr const char* kFontAdjustKey = "UserInterfaceFontAdjust";

struct SpecialKey {
  int toolkit;
  int code;
};

// A linear lookup from wx key codes to skin codes; function keys are mapped separately by range.
constexpr SpecialKey kSpecialKeys[] = {
    {WXK_BACK, ZRKeyBackspace}, {WXK_TAB, ZRKeyTab},           {WXK_RETURN, ZRKeyEnter},
    {WXK_ESCAPE, ZRKeyEsc},     {WXK_DELETE, ZRKeyDelete},     {WXK_END, ZRKeyEnd},
    {WXK_HOME, ZRKeyHome},      {WXK_LEFT, ZRKeyLeft},         {WXK_UP, ZRKeyUp},
    {WXK_RIGHT, ZRKeyRight},    {WXK_DOWN, ZRKeyDown},         {WXK_INSERT, ZRKeyInsert},
    {WXK_PAGEUP, ZRKeyPageUp},  {WXK_PAGEDOWN, ZRKeyPageDown},
};

void stopSearch() {
  if (auto hook = theShell().searchStopHook.load()) {
    hook();
    return;
  }
  // exchange returns the previous flag, so only the first call without a hook logs, once per
  // process.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) ZRLOG("search stop: no library open");
}

void focusSearchField(ZRNodeManager& manager) {
  manager.changeKBFocusToNode(shortcutNode(manager, ACT_et_search, -1));
}

void changeFontAdjust(int step, bool reset) {
  ZRPreferences* store = theEngine().preferences;
  if (store == nullptr) return;
  // current starts at 0 before the read.
  int current = 0;
  store->getValue(kFontAdjustKey, current);
  // For example, a stored 2 with '-' gives 1, and '0' gives 0 whatever was stored.
  store->setValue(kFontAdjustKey, reset ? 0 : current + step, 0, ZRPreferences::NotificationProgram);
}

// The fixed keys; true when the key was one of them.
bool handleFixedKey(ZRNodeManager& manager, int key, int modifiers) {
  // Space matches with any mask; F, f or code 6 match only when the raw control bit is set.
  if (key == ' ' || ((key == 'F' || key == 'f' || key == 6) && (modifiers & ZRModControlRaw) != 0)) {
    focusSearchField(manager);
    return true;
  }
  if (key == ZRKeyEsc) {
    stopSearch();
    return true;
  }
  // The size keys need an exact mask, so Ctrl with '-' falls through to the shortcut table; '+' is
  // also accepted with shift alone.
  if (key == '-' && modifiers == 0) {
    changeFontAdjust(-1, false);
    return true;
  }
  if (key == '0' && modifiers == 0) {
    changeFontAdjust(0, true);
    return true;
  }
  if ((key == '=' && modifiers == 0) || (key == '+' && (modifiers == 0 || modifiers == ZRModShift))) {
    changeFontAdjust(1, false);
    return true;
  }
  return false;
}

// Learns (key, modifiers) for the learn target. The caller holds the tables' lock.
bool learnKey(ZRNodeManager& manager, ZRShortcutTables& tables, int key, int modifiers) {
  ZRDrawNode* target = manager.getLearnFocusedNode();
  // With no learn target the key is still reported as taken, so it goes nowhere else.
  if (target == nullptr) return true;
  const int slots = std::min(target->getTotalShortcutsKB(), static_cast<int>(ZRDrawNode::kMaxShortcutsKB));
  // The slot count is capped at kMaxShortcutsKB; a target with no slots declines the key, and
  // handleShortcutKey then returns false.
  if (slots <= 0) return false;
  // keyboard returns a reference into the table, so assigning to entry edits the table itself.
  TKBActionKey& entry = tables.keyboard(key, modifiers);
  // The key leaves the node that had it.
  if (ZRDrawNode* owner = shortcutNode(manager, entry.action, entry.deck)) {
    for (int slot = 0; slot < owner->getTotalShortcutsKB(); ++slot) {
      int k = -1, m = 0;
      owner->getKBShortcut(slot, k, m);
      if (k == key && m == modifiers) owner->setKBShortcut(slot, -1, 0);
    }
  }
  // The entry is cleared before the learnable check, so a key that cannot be learned ends up
  // unassigned.
  entry = TKBActionKey();
  const bool learnable = key >= 30 && (modifiers == 0 || modifiers == ZRModShift || modifiers == 24);
  if (!learnable) return true;
  entry = {target->id, target->deck};
  // Learning rotates through the slots: with 3 slots and kbCurrentIndex 4, slot 1 is replaced and
  // the index becomes 2.
  const int slot = tables.kbCurrentIndex % slots;
  int oldKey = -1, oldModifiers = 0;
  target->getKBShortcut(slot, oldKey, oldModifiers);
  // The key the slot held before loses its table entry, unless the same key is being relearned.
  if (oldKey >= 0 && ZRShortcutTables::isValidKey(oldKey, oldModifiers) &&
      !(oldKey == key && oldModifiers == modifiers)) {
    tables.keyboard(oldKey, oldModifiers) = TKBActionKey();
  }
  target->setKBShortcut(slot, key, modifiers);
  tables.kbCurrentIndex = (slot + 1) % slots;
  return true;
}

}  // namespace

int kbTranslateWxSpecialKey(int toolkitKeyCode) {
  for (const SpecialKey& k : kSpecialKeys) {
    if (k.toolkit == toolkitKeyCode) return k.code;
  }
  // The range WXK_F1 to WXK_F1+18 maps by offset, so WXK_F1+2 gives ZRKeyF1+2.
  if (toolkitKeyCode >= WXK_F1 && toolkitKeyCode <= WXK_F1 + 18) return ZRKeyF1 + (toolkitKeyCode - WXK_F1);
  return 0;
}

int keyCodeOfToolkitKey(int unicodeCharacter, int toolkitKeyCode) {
  // For these characters the toolkit key code decides; for example, Tab arrives as character 9 and
  // is looked up as WXK_TAB.
  switch (unicodeCharacter) {
    case 0:
    case 8:
    case 9:
    case 13:
    case 27:
      return kbTranslateWxSpecialKey(toolkitKeyCode);
    case 127:
      // The macOS toolkit reports the Backspace key as 127; here 127 is the Delete key, and Backspace comes
      // as 8.
      return ZRKeyDelete;
    default:
      return unicodeCharacter;
  }
}

int modifierMaskOf(bool control, bool alt, bool shift, bool meta) {
  // Control sets both ZRModControl and ZRModControlRaw, so control with shift gives ZRModControl |
  // ZRModControlRaw | ZRModShift.
  return (control ? ZRModControl | ZRModControlRaw : 0) | (alt ? ZRModAlt : 0) | (shift ? ZRModShift : 0) |
         (meta ? ZRModMeta : 0);
}

bool handleShortcutKey(ZRNodeManager& manager, int key, int modifiers) {
  // Masks above 31 and keys above 7999 are refused as not taken.
  if (modifiers < 0 || modifiers > 31 || key < 0 || key > 7999) return false;
  if (handleFixedKey(manager, key, modifiers)) return true;
  ZRShortcutTables& tables = shortcutTables();
  ZRDrawNode* node = nullptr;
  int slotToRun = -1;
  {
    // The lock covers only the lookup; the shortcut runs after the lock is released at the end of
    // the block.
    auto guard = tables.hold();
    if (manager.getLearnMode()) return learnKey(manager, tables, key, modifiers);
    const TKBActionKey entry = tables.keyboard(key, modifiers);
    node = shortcutNode(manager, entry.action, entry.deck);
    if (node != nullptr) {
      for (int slot = 0; slot < node->getTotalShortcutsKB() && slotToRun < 0; ++slot) {
        int k = -1, m = 0;
        node->getKBShortcut(slot, k, m);
        if (k == key && m == modifiers) slotToRun = slot;
      }
    }
  }
  if (slotToRun >= 0) node->runKBShortcut(slotToRun);
  // A key that reached the table counts as taken even when no node or slot matched.
  return true;
}

bool FOnCharDefaultHandler(int key, int modifiers, ZRDrawNode*) {
  ZRMainFrame* frame = theShell().MainFrame;
  if (frame == nullptr || !frame->IsEnabled() || frame->getNodeManager() == nullptr) return false;
  return handleShortcutKey(*frame->getNodeManager(), key, modifiers);
}
