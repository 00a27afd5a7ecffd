// The track table's input (main thread): presses, releases and moves on the rows and on the column header,
// marks with shift and control, starting a row drag, wheels, keys, focus, row clicks reported by the table
// view, the context, header and sort menus, and the two clean-up commands.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "common/action_vocabulary.h"
#include "common/language_tables.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "gui/zr_menu.h"
#include "gui/zr_message_dialogs.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_control_settings.h"
#include "gui_nodes/zr_drag_drop_track.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_table_node_input.h"

namespace {

// List type for which the history date filter item is enabled.
constexpr int kHistoryListType = 202;

// Context menu commands.
enum : int {
  // Commands are stored as menu item params; the values overlap between menus, so menuItemChosen
  // first dispatches by menu.
  kCmdToggleViewMode = 600,
  kCmdSort = 540,
  // Header menu.
  kCmdColumnsOrder = 100,
  kCmdLockSorting = 110,
  kCmdLockSize = 120,
  // Header column items use 200 plus the column index; sort items use 500 plus a field from 1 to
  // 11.
  kCmdColumnBase = 200,
  // Sort menu.
  kCmdResetSort = 490,
  kCmdShuffle = 495,
  kCmdSortBase = 500,
};

// Menu items carry their command as a pointer-sized integer; paramValue turns it back.
void* param(int value) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

int paramValue(void* p) {
  return static_cast<int>(reinterpret_cast<intptr_t>(p));
}

bool control(int modifiers) {
  return (modifiers & ZRModControlRaw) != 0;
}

bool shift(int modifiers) {
  return (modifiers & ZRModShift) != 0;
}

// A language text with a number in place of its first "%d". Translated texts are never used as formats:
// a language file is outside input.
ZRString textWithNumber(const ZRString& text, int number) {
  // With "%d files" and 3 the result is "3 files"; a text without "%d" gets a space and the number
  // appended.
  const ZRString n(std::to_string(number));
  const ZRRange at = text.find(ZRString("%d"));
  if (at.position < 0) return text + ZRString(" ") + n;
  const int p = static_cast<int>(at.position);
  return text.left(p) + n + text.substr(p + 2, text.len() - p - 2);
}

}  // namespace

float ZRNodePlaylist::tableY(float y) const {
  // Rows start below the header in column mode: with a header of 20, y 25 becomes table pixel 5.
  return appliedMode_.load() == kModeColumns ? y - static_cast<float>(headerHeight_.load()) : y;
}

bool ZRNodePlaylist::executeAction(int code, int value, float x, float y, int button, int key, int modifiers,
                                   int, int, int, wchar_t, int) {
  switch (code) {
    case ZRNodeEventPress:
      onPress(x, y, button, modifiers);
      return true;
    case ZRNodeEventRelease:
      onRelease(x, y, button, modifiers);
      return true;
    case ZRNodeEventDoubleClick: {
      ZRList* list = shownList_.load();
      // Reports the main cursor row, or -1 when there is no list.
      if (ZRActionCallback fn = getActionSlot(kSlotDoubleClick)) {
        fn(list != nullptr ? list->getMainCursor() : -1, actionCode, deck, this);
      }
      return true;
    }
    case ZRNodeEventEnter:
    case ZRNodeEventWheel:
    case ZRNodeEventWheelH:
      passEventToTableView(table_.get(), code, value);
      return true;
    case ZRNodeEventLeave:
      passEventToTableView(table_.get(), code, value);
      // Leaving restores the arrow only if the resize cursor was shown.
      if (resizeCursorShown_ && manager != nullptr) manager->changeCursor(ZRNodeManager::cursorDefault);
      resizeCursorShown_ = false;
      return true;
    case ZRNodeEventMove:
      onMove(x, y, button);
      return true;
    case ZRNodeEventKey:
      return onKey(key, modifiers);
    case ZRNodeEventFocusGained:
    case ZRNodeEventFocusLost:
      onFocus(code == ZRNodeEventFocusGained);
      return true;
    default:
      return false;
  }
}

// ---- pointer
// ------------------------------------------------------------------------------------------------

void ZRNodePlaylist::onPress(float x, float y, int button, int) {
  ZRList* list = shownList_.load();
  // A press counts as in the header only in column mode and inside the header band; onMove and
  // onRelease then treat it apart from row presses.
  pressInHeader_ = appliedMode_.load() == kModeColumns && x >= 0 && x <= width && y >= 0 &&
                   y <= static_cast<float>(headerHeight_.load());
  if (button == ZRButtonRight) {
    // The row under the pointer becomes the cursor before the menu opens (on release).
    if (!pressInHeader_ && table_) {
      // Pressing and releasing on the table moves the cursor to the row under the pointer; the
      // menu itself opens from onRelease.
      table_->actionPress(x, tableY(y), ZRButtonRight);
      table_->actionRelease(x, tableY(y), ZRButtonRight);
    }
    return;
  }
  if (button != ZRButtonLeft) return;
  if (!pressInHeader_) {
    if (table_) table_->actionPress(x, tableY(y), button);
    // A grabbed scrollbar makes later moves go straight to the table and keeps the release from
    // changing marks.
    pressGrabbedBar_ = table_ && (table_->isHorizontalSliderGrabbed() || table_->isVerticalSliderGrabbed());
    return;
  }
  int column = -1, resize = -1, field = 0, columnWidth = 0;
  getColumnToResizeOrSort(x, &column, &resize, &field, &columnWidth);
  // Near a column edge a press starts a resize unless sizes are locked, saving the width and x
  // that onMove measures from.
  if (resize >= 0) {
    if (!resizeLocked_.load()) {
      resizingColumn_ = resize;
      widthAtPress_ = columnWidth;
      pressXForResize_ = x;
    }
    return;
  }
  if (sortLocked_.load() || list == nullptr) return;
  // A press outside any column passes field 0, which resets the sort order.
  sortByField(column < 0 ? 0 : field);
}

void ZRNodePlaylist::sortByField(int field) {
  ZRList* list = shownList_.load();
  if (list == nullptr) return;
  if (field <= 0) {
    list->resetSortOrder();
    return;
  }
  // Clicking the field that is already sorted with direction 1 passes false and reverses it; any
  // other field or direction passes true.
  const bool sortedUp = list->getSortField() == field && list->getSortDirection() == 1;
  list->sort(field, !sortedUp);
}

void ZRNodePlaylist::onRelease(float x, float y, int button, int modifiers) {
  ZRList* list = shownList_.load();
  if (button == ZRButtonLeft) {
    if (pressInHeader_) {
      // A resize is written once, when it ends.
      if (resizingColumn_ >= 0) columnsChanged();
      resizingColumn_ = -1;
    } else {
      // Marks and cursor are read before the table release, which can move the cursor.
      const bool grabbed = pressGrabbedBar_;
      const bool dragging = dragStarted;
      dragStarted = false;
      pressGrabbedBar_ = false;
      const int marked = list != nullptr ? list->getTotalInserted() : 0;
      const int before = list != nullptr ? list->getMainCursor() : -1;
      if (table_) table_->actionRelease(x, tableY(y), button);
      if (!grabbed && !dragging && list != nullptr) {
        const int after = list->getMainCursor();
        if (control(modifiers)) {
          // With nothing marked yet, control also passes the previous cursor row to insert, so the
          // first control click leaves both rows marked.
          if (marked == 0 && before >= 0) list->insert(before, -1);
          if (after >= 0) list->insert(after, -1);
        } else if (shift(modifiers) && after >= 0) {
          if (marked > 0) {
            // Shift stretches the marked range to the new row: marks on 3..5 and a click on row 8
            // give 3..8; without marks the range runs from the old cursor to the new one.
            list->insertLines(std::min(after, list->getFirstInsertedLine()),
                              std::max(after, list->getLastInsertedLine()), 1);
          } else {
            const int from = before >= 0 ? before : after;
            list->insertLines(std::min(from, after), std::max(from, after), 1);
          }
        } else if (marked > 0) {
          // A plain click with marks clears them with the same call that the key handler uses to
          // unmark all.
          list->insertAll(true);
        }
      }
    }
  } else if (button == ZRButtonRight) {
    float ax = 0, ay = 0;
    getAbsolutePosition(ax, ay);
    // The menu position is absolute: the node's origin plus the pointer's offset.
    menuX_ = ax + x;
    menuY_ = ay + y;
    if (pressInHeader_) {
      showHeaderMenu();
    } else {
      showContextMenu();
    }
  }
  // Cleared after every button so the next press decides again.
  pressInHeader_ = false;
}

void ZRNodePlaylist::onMove(float x, float y, int) {
  if (appliedMode_.load() == kModeColumns) {
    bool sizeCursor = false;
    if (resizingColumn_ >= 0) {
      resizeColumn(resizingColumn_,
                   static_cast<int>(x - pressXForResize_ + static_cast<float>(widthAtPress_)));
      sizeCursor = !resizeLocked_.load();
    } else if (!resizeLocked_.load() && x >= 0 && x <= width && y >= 0 &&
               y <= static_cast<float>(headerHeight_.load())) {
      int resize = -1;
      getColumnToResizeOrSort(x, nullptr, &resize, nullptr, nullptr);
      sizeCursor = resize >= 0;
    }
    // The cursor is changed only when the wanted shape differs from the one shown.
    if (sizeCursor != resizeCursorShown_ && manager != nullptr) {
      manager->changeCursor(sizeCursor ? ZRNodeManager::cursorSizeWE : ZRNodeManager::cursorDefault);
    }
    resizeCursorShown_ = sizeCursor;
  }
  if (!buttonDown[ZRButtonLeft] || !table_ || pressInHeader_) return;
  const float ty = tableY(y);
  if (pressGrabbedBar_) {
    table_->actionMove(x, ty);
    return;
  }
  if (dragStarted) {
    // Once a drag has started, moves no longer reach the table.
    autoScrollWhileDragging(table_.get(), y, height);
    return;
  }
  // Moves in the right quarter, or where canStartDrag refuses, go to the table instead of starting
  // a drag.
  if (x >= 0.75f * width || !canStartDrag(x, y)) {
    table_->actionMove(x, ty);
    return;
  }
  ZRList* list = shownList_.load();
  int row = -1, inRow = 0;
  float fraction = 0;
  table_->getRowAtPixelFromDisplay(static_cast<int>(ty), row, inRow, fraction);
  if (list == nullptr || row < 0) {
    table_->actionMove(x, ty);
    return;
  }
  // The dragged row becomes the cursor and travels with its index, which a drop on this same node
  // uses as the source line.
  list->setMainCursor(row, true);
  TZRListTrack item;
  if (!list->getRowData(row, &item)) return;
  startDrag(std::make_shared<ZRDragDropTrack>(this, item, row));
}

void ZRNodePlaylist::rowClicked(int row, float x, float y, int, ZRTableView*) {
  ZRList* list = shownList_.load();
  if (list == nullptr) return;
  const int before = list->getMainCursor();
  if (row != before) list->setMainCursor(row, true);
  TZRListTrack item;
  if (list->getIsKaraokeSingersRotationList() && list->getRowData(row, &item)) {
    const bool keepEmpty = getControlIntSetting(settings::KSRKeepEmptySingers) != 0;
    const int songs = static_cast<int>(item.additionalTracks.size()) + 1;
    // In the singer rotation, a click in the right 15% toggles the row between collapsed and
    // expanded.
    if (x > 0.85f * width) {
      list->applyLineAction(row, -1, songs, ZRList::ToggleCollapsed, keepEmpty);
    } else if (row == before && !item.collapsed) {
      const float line = static_cast<float>(lineSize_.load());
      const float font = fontSize_.load();
      const long songLine = std::lrintf((y - (2 * 5 * line / 42 + 1.1f * font)) / (1.25f * font) - 0.5f);
      const long column = std::lrintf((x - 0.95f * line) / (0.95f * font) - 0.5f);
      static const int kActions[] = {ZRList::MoveUp, ZRList::MoveDown, ZRList::Remove};
      // A hit on a song's action cell acts and returns here, without reporting the row click.
      if (songLine >= 0 && songLine < songs && column >= 0 && column <= 2) {
        list->applyLineAction(row, static_cast<int>(songLine), songs, kActions[column], keepEmpty);
        return;
      }
    }
  }
  // Every other click reports the row and the pointer position to the row-clicked slot.
  if (ZRActionCallback fn = getActionSlot(kSlotRowClicked))
    fn(row, static_cast<int>(x), static_cast<int>(y), this);
}

// ---- keys and focus
// -----------------------------------------------------------------------------------------

void ZRNodePlaylist::toggleAllMarks() {
  ZRList* list = shownList_.load();
  if (list == nullptr) return;
  const int n = list->getCount();
  // Calls insertAll(true) only when every row is marked, otherwise insertAll(false); an empty list
  // takes the second path.
  list->insertAll(n > 0 && list->getTotalInserted() == n);
}

bool ZRNodePlaylist::onKey(int key, int modifiers) {
  ZRList* list = shownList_.load();
  const bool ctrl = control(modifiers);
  auto toKeySlot = [&] {
    ZRKeySlotCallback fn = keySlot_.load();
    // Without a key slot the key is reported as unhandled.
    return fn != nullptr && fn(key, modifiers, this);
  };
  if (list == nullptr) {
    // The table's own keys do nothing without a list; every other key (control+A too) goes on.
    const bool tableKey = (key >= ZRKeyUp && key <= ZRKeyEnd) || key == ZRKeyDelete || key == ZRKeyInsert;
    return tableKey || toKeySlot();
  }
  // Marks, cursor and count are read once, before any step below changes them.
  const int marked = list->getTotalInserted();
  const int before = list->getMainCursor();
  const int n = list->getCount();
  auto unmarkAll = [&] {
    if (marked > 0) list->insertAll(true);
  };
  auto shiftStep = [&](int delta) {
    // A shift step marks the current row first when nothing is marked, then moves and marks the
    // next one; at the top, shift+Up only marks the cursor row.
    if (marked == 0) list->insert(-1, 1);
    if ((delta < 0 && before > 0) || (delta > 0 && before < n - 1)) {
      moveCursor(delta);
      list->insert(-1, 1);
    }
  };
  switch (key) {
    case ZRKeyUp:
    case ZRKeyDown: {
      const int delta = key == ZRKeyUp ? -1 : 1;
      if (shift(modifiers)) {
        shiftStep(delta);
      } else {
        unmarkAll();
        if (ctrl) {
          // Control with an arrow calls the list's drag up or down instead of moving the cursor.
          delta < 0 ? list->dragUp(-1) : list->dragDown(-1);
        } else {
          moveCursor(delta);
        }
      }
      return true;
    }
    case ZRKeyPageUp:
    case ZRKeyPageDown:
      unmarkAll();
      if (ctrl) {
        key == ZRKeyPageUp ? list->dragTop(-1) : list->dragDown(-1);
      } else {
        // Page keys move the cursor ten rows.
        moveCursor(key == ZRKeyPageUp ? -10 : 10);
      }
      return true;
    case ZRKeyHome:
    case ZRKeyEnd:
      unmarkAll();
      if (ctrl) {
        key == ZRKeyHome ? list->dragTop(-1) : list->dragBottom(-1);
      } else {
        // With an empty list End sets the cursor to -1.
        list->setMainCursor(key == ZRKeyHome ? 0 : n - 1, true);
        if (table_) table_->makeRowVisible(list->getMainCursor());
      }
      return true;
    case ZRKeyDelete:
      // With marks both Delete and control+Delete ask first and remove what was confirmed; without marks
      // Delete removes the cursor row at once and control+Delete does nothing.
      if (marked > 0) {
        const ZRList::Noted noted(list);
        if (showConfirmationDialog(getTextName(txt_confirm_remove_items), getTextName(txt_confirm_remove),
                                   nullptr) &&
            noted.stillThere()) {
          list->remove(-1, true);
        }
      } else if (!ctrl) {
        list->remove(-1, true);
      }
      return true;
    case ZRKeyInsert:
      if (ctrl) {
        toggleAllMarks();
      } else {
        // Insert alone marks the cursor row and steps down, like shift+Down.
        shiftStep(1);
      }
      return true;
    case 1:
    case 'A':
      // Without control both keys go to the key slot.
      if (!ctrl) return toKeySlot();
      toggleAllMarks();
      return true;
    default:
      return toKeySlot();
  }
}

void ZRNodePlaylist::onFocus(bool gained) {
  hasFocus_.store(gained);
  // A focus change asks the list to scroll back to the cursor.
  if (ZRList* list = shownList_.load()) list->needsScrollToCursor();
  // The rows redraw with the other cursor colour.
  if (table_) table_->refreshWholeDisplay();
  if (ZRActionCallback fn = getActionSlot(kSlotFocus)) fn(gained ? 1 : 0, actionCode, deck, this);
}

// ---- menus
// --------------------------------------------------------------------------------------------------

void ZRNodePlaylist::showContextMenu() {
  // The main table is the node whose id matches the playlist action index; the items themselves
  // are built only on first use.
  const bool isMain = id == GetActionIndex("playlist");
  if (!contextMenu_) {
    contextMenu_ = std::make_unique<ZRMenu>(manager, this, scale, id, deck, actionCode);
    // The captureless lambda gets the node as its user pointer and routes the choice together with
    // this menu.
    contextMenu_->setCallback(
        [](void* user, int index, void* p) {
          auto* node = static_cast<ZRNodePlaylist*>(user);
          node->menuItemChosen(node->contextMenu_.get(), index, p);
        },
        this);
    ZRMenu& m = *contextMenu_;
    const ZRString none;
    m.addItem(getTextName(txt_menu_prelistensong), param(100), false);
    if (isMain) {
      m.addItem(ZRString("Send to Sidelist/Automix"), param(120), false);
      m.addItem(ZRString("Send all to Sidelist/Automix"), param(121), false);
      m.addItem(ZRString("Filter history by date"), param(125), false);
    } else {
      m.addItem(ZRString("Add/edit singer name"), param(130), false);
    }
    // Empty text with a null param adds a separator.
    m.addItem(none, nullptr, false);
    m.addItem(getTextName(txt_menu_loaddeck) + ZRString(" 1"), param(200), false);
    m.addItem(getTextName(txt_menu_loaddeck) + ZRString(" 2"), param(201), false);
    m.addItem(none, nullptr, false);
    m.addItem(getTextName(txt_menu_analyze), param(300), false);
    m.addItem(getTextName(txt_menu_analyze_all), param(301), false);
    m.addItem(none, nullptr, false);
    m.addItem(getTextName(txt_menu_editfileinfo), param(400), false);
    m.addItem(none, nullptr, false);
    m.addItem(getTextName(txt_menu_removedeadfiles), param(510), false);
    m.addItem(getTextName(txt_menu_addtolist), param(520), false);
    m.addItem(getTextName(txt_menu_exportplaylistasm3u), param(525), false);
    m.addItem(getTextName(txt_menu_exportplaylistascsv), param(526), false);
    m.addItem(getTextName(txt_menu_clearlist), param(530), false);
    m.addItem(ZRString("Sort"), param(kCmdSort), false);
    m.addItem(none, nullptr, false);
    m.addItem(ZRString("Toggle view mode"), param(kCmdToggleViewMode), false);
  }
  if (isMain) {
    ZRList* list = shownList_.load();
    // Item 3 is the history date filter on the main menu, enabled only for the history list type.
    contextMenu_->setItemEnabled(3, list != nullptr && list->getType() == kHistoryListType);
  }
  contextMenu_->showMenu(menuX_, menuY_);
}

void ZRNodePlaylist::showHeaderMenu() {
  if (!headerMenu_) {
    headerMenu_ = std::make_unique<ZRMenu>(manager, this, scale, id, deck, actionCode);
    headerMenu_->setCallback(
        [](void* user, int index, void* p) {
          auto* node = static_cast<ZRNodePlaylist*>(user);
          node->menuItemChosen(node->headerMenu_.get(), index, p);
        },
        this);
    headerMenuRebuild_.store(true);
  }
  ZRMenu& m = *headerMenu_;
  // The columns part is rebuilt only when the flag was set, and exchange clears the flag in the
  // same step.
  if (headerMenuRebuild_.exchange(false)) {
    m.clearItems();
    m.addItem(ZRString("Change columns order"), param(kCmdColumnsOrder), false);
    m.addItem(getTextName(txt_menu_lockcolumnsorting), param(kCmdLockSorting), true);
    m.addItem(getTextName(txt_menu_lockcolumnsize), param(kCmdLockSize), true);
    m.addItem(ZRString(), nullptr, false);
    const std::vector<TZRColumn> columns = getColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
      m.addItem(columns[i].name, param(kCmdColumnBase + static_cast<int>(i)), true);
      // Columns that may not be hidden stay listed but disabled.
      m.setItemEnabled(m.getCount() - 1, columns[i].allowHide);
    }
  }
  // Check marks are refreshed on every show: items 1 and 2 are the two locks, and column items are
  // found by their param.
  m.setItemChecked(1, sortLocked_.load());
  m.setItemChecked(2, resizeLocked_.load());
  const std::vector<TZRColumn> columns = getColumns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const int index = m.getItemIndexFromParam(param(kCmdColumnBase + static_cast<int>(i)));
    if (index >= 0) m.setItemChecked(index, columns[i].visible);
  }
  m.showMenu(menuX_, menuY_);
}

void ZRNodePlaylist::showSortMenu(float x, float y) {
  if (!sortMenu_) {
    sortMenu_ = std::make_unique<ZRMenu>(manager, this, scale, id, deck, actionCode);
    sortMenu_->setCallback(
        [](void* user, int index, void* p) {
          auto* node = static_cast<ZRNodePlaylist*>(user);
          node->menuItemChosen(node->sortMenu_.get(), index, p);
        },
        this);
    for (int field = 1; field <= 11; ++field) {
      // Field names are the text ids following txt_tag_no, with params 501 to 511.
      sortMenu_->addItem(getTextName(txt_tag_no + field), param(kCmdSortBase + field), false);
    }
    sortMenu_->addItem(ZRString(), nullptr, false);
    sortMenu_->addItem(ZRString("Shuffle"), param(kCmdShuffle), false);
    sortMenu_->addItem(ZRString("Reset sort order"), param(kCmdResetSort), false);
  }
  ZRList* list = shownList_.load();
  // Reset is offered only when the list can reset its sort order.
  sortMenu_->setItemEnabled(sortMenu_->getItemIndexFromParam(param(kCmdResetSort)),
                            list != nullptr && list->canResetSortOrder());
  sortMenu_->showMenu(x, y);
}

void ZRNodePlaylist::menuItemChosen(ZRMenu* menu, int index, void* p) {
  const int command = paramValue(p);
  ZRList* list = shownList_.load();
  if (menu == contextMenu_.get()) {
    if (command == kCmdToggleViewMode) {
      // Only the requested mode is set here, to the opposite of the applied one.
      requestedMode_.store(appliedMode_.load() == kModeRows ? kModeColumns : kModeRows);
    } else if (command == kCmdSort) {
      showSortMenu(menuX_, menuY_);
    } else if (ZRMenuSlotCallback fn = menuSlot_.load()) {
      fn(this, index, p);
    }
  } else if (menu == headerMenu_.get()) {
    if (command == kCmdColumnsOrder) {
      if (ZRActionCallback fn = getActionSlot(kSlotColumnsOrder)) fn(-1, -1, -1, this);
    } else if (command == kCmdLockSorting) {
      // Each lock takes the item's checked state and is saved with the columns.
      sortLocked_.store(menu->getItemChecked(index));
      columnsChanged();
    } else if (command == kCmdLockSize) {
      resizeLocked_.store(menu->getItemChecked(index));
      columnsChanged();
    } else if (command >= kCmdColumnBase) {
      // Column items map back to the column index by taking off 200.
      setVisibleColumn(command - kCmdColumnBase, menu->getItemChecked(index));
    }
  } else if (menu == sortMenu_.get() && list != nullptr) {
    if (command == kCmdShuffle) {
      list->shuffle();
    } else if (command == kCmdResetSort) {
      list->resetSortOrder();
    } else if (command > kCmdSortBase && command <= kCmdSortBase + 11) {
      sortByField(command - kCmdSortBase);
    }
  }
}

// ---- clean-up
// -----------------------------------------------------------------------------------------------

int ZRNodePlaylist::removeDeadFiles() {
  ZRList* list = shownList_.load();
  if (list == nullptr) return 0;
  const ZRList::Noted noted(list);
  // The list may be deleted while the box is open.
  if (!showConfirmationDialog(getTextName(txt_confirm_remove_dead_files), getTextName(txt_continue_question),
                              nullptr) ||
      !noted.stillThere()) {
    return 0;
  }
  // Returns the number removed, or 0 when cancelled or when the list is gone.
  const int removed = list->database()->removeDeadFiles();
  showMessageDialog(textWithNumber(getTextName(txt_deadfiles_removed), removed), ZRString(), nullptr);
  return removed;
}

void ZRNodePlaylist::physicallyRemoveFiles() {
  ZRList* list = shownList_.load();
  if (list == nullptr) return;
  const ZRList::Noted noted(list);
  if (showConfirmationDialog(getTextName(txt_confirm_physicalremove), ZRString(), nullptr) &&
      noted.stillThere()) {
    // Removes with the same call that the Delete key uses after its confirmation.
    list->remove(-1, true);
  }
}
