#include "actions_dj/skin/zr_library_layout.h"

#include "actions_dj/sampler_actions.h"
#include "actions_dj/skin/zr_library_nodes.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"
#include "common/zr_preferences.h"
#include "database/zr_list.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_node_back_image.h"
#include "gui_nodes/zr_node_browser.h"
#include "gui_nodes/zr_node_playlist.h"

namespace {

struct SplitterKeys {
  const char* leftWidth;
  const char* rightWidth;
  const char* rightX;
  const char* splitterX;
};

void dragSplitter(ZRNodeBackImage* splitter, ZRDrawNode* left, ZRDrawNode* right, float leftMinimum, int dx,
                  const SplitterKeys& keys) {
  if (splitter == nullptr) return;
  const float before = splitter->getAbsolutePositionX();
  if (!moveSplitterBoundary(splitter, left, right, leftMinimum, dx)) return;
  // The splitter keeps its drag anchor in its own points: it moved under the pointer (by dx, or as far as
  // the layout let it), so the anchor follows, and the next move continues from where it is now.
  splitter->adjustDragPos(before - splitter->getAbsolutePositionX(), 0);
  ZRNodeManager* manager = libraryNodeManager();
  if (theEngine().preferences == nullptr || manager == nullptr) return;
  const ZRString& skin = manager->getSkinPath();
  const std::pair<const char*, float> stored[] = {{keys.leftWidth, left->width},
                                                  {keys.rightWidth, right->width},
                                                  {keys.rightX, right->getAbsolutePositionX()},
                                                  {keys.splitterX, splitter->getAbsolutePositionX()}};
  for (const auto& [field, value] : stored) {
    theEngine().preferences->setValue(skinLayoutKey(skin, field).c_str(), value, 0,
                                      ZRPreferences::NotificationProgram);
  }
}

bool inside(ZRDrawNode* node, int x, int y) {
  // A table the skin hides (or has not laid out) takes no drops.
  if (node == nullptr || !node->getIsShownAndTestParentsToo()) return false;
  float left = 0, top = 0;
  node->getAbsolutePosition(left, top);
  // Edges included: a drop on the table's last column of pixels still belongs to it.
  return static_cast<float>(x) >= left && static_cast<float>(x) <= left + node->width &&
         static_cast<float>(y) >= top && static_cast<float>(y) <= top + node->height;
}

}  // namespace

bool moveSplitterBoundary(ZRDrawNode* splitter, ZRDrawNode* left, ZRDrawNode* right, float leftMinimum,
                          int dx) {
  if (splitter == nullptr || left == nullptr || right == nullptr || dx == 0) return false;
  const float leftWidth = left->width + static_cast<float>(dx);
  const float rightWidth = right->width - static_cast<float>(dx);
  if (leftWidth <= leftMinimum || rightWidth <= kRightPanelMinWidth) return false;
  ZRNodeManager* manager = splitter->manager;
  if (manager != nullptr && manager->isLaidOutByConstraints(left) && manager->isLaidOutByConstraints(right)) {
    // A skin laid out by constraints draws each pane's panel, and the rows above and below it, as nodes of
    // their own: moving the two panes alone left their panels and tool rows where they were, under the
    // panes. The panes take their new widths as their own and the skin is laid out again around them; the
    // layout may stop the boundary short, where a neighbour's controls need the room.
    const float before = splitter->getAbsolutePositionX();
    const float leftEdge = left->getAbsolutePositionX();
    const float rightEdge = right->getAbsolutePositionX() + right->width;
    left->intrinsicWidth = leftWidth;
    right->intrinsicWidth = rightWidth;
    manager->relayout();
    // Where the panes between the splitters could not give the room, the layout took it from the panes
    // beyond them (the other splitter's): the drag goes only as far as there was room between them.
    for (int pass = 0; pass < 3; ++pass) {
      const float taken = (leftEdge - left->getAbsolutePositionX()) +
                          (right->getAbsolutePositionX() + right->width - rightEdge);
      if (taken < 0.5f) break;
      (dx > 0 ? left : right)->intrinsicWidth -= taken;
      manager->relayout();
    }
    left->intrinsicWidth = left->width;
    right->intrinsicWidth = right->width;
    return splitter->getAbsolutePositionX() != before;
  }
  left->changeSize(leftWidth, left->height);
  right->changeSize(rightWidth, right->height);
  right->setAbsolutePositionX(right->getAbsolutePositionX() + static_cast<float>(dx));
  splitter->setAbsolutePositionX(splitter->getAbsolutePositionX() + static_cast<float>(dx));
  return true;
}

std::string skinLayoutKey(const ZRString& skinPath, const char* field) {
  return "__skin_" + skinPath.getName().utf8() + "__" + field;
}

void OnDragSplitterBrowser(int, int dx, int, int, int, int, ZRDrawNode*) {
  dragSplitter(librarySplitterBrowser(), libraryBrowser(), libraryPlaylist(), kBrowserMinWidth, dx,
               {"browser_w", "playlist_w", "playlist_x", "splitt_b_x"});
}

void OnDragSplitterList(int, int dx, int, int, int, int, ZRDrawNode*) {
  dragSplitter(librarySplitterList(), libraryPlaylist(), librarySidelist(), kPlaylistMinWidth, dx,
               {"playlist_w", "sidelist_w", "sidelist_x", "splitt_l_x"});
}

bool FMainWindowOnDropFiles(float windowX, float windowY, const std::vector<ZRString>& paths) {
  ZRLOG("dropped on app (from external app)");
  ZRNodeManager* manager = libraryNodeManager();
  ZRNodePlaylist* playlist = libraryPlaylist();
  ZRNodePlaylist* sidelist = librarySidelist();
  const float x = windowX * (manager != nullptr ? manager->mouseScaleX : 1.0f);
  const float y = windowY * (manager != nullptr ? manager->mouseScaleY : 1.0f);
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  // A file on a sampler slot's pad or name loads into that slot (the first file that is not a folder). The
  // slots' nodes are global: their table index is their action id.
  for (int slot = 0; manager != nullptr && slot < kSamplerSlots; ++slot) {
    if (!inside(manager->getNodeAt(ACT_sampler1_pos + slot), ix, iy) &&
        !inside(manager->getNodeAt(ACT_sampler1_name + slot), ix, iy)) {
      continue;
    }
    for (const ZRString& path : paths) {
      if (!DirExists(path)) return samplerLoadDroppedFile(slot, path);
    }
    return false;
  }
  ZRNodePlaylist* target = playlist;
  if (inside(playlist, ix, iy)) {
    ZRLOG("dragging files over PLAYLIST (x=%.1f, y=%.1f)", static_cast<double>(x), static_cast<double>(y));
  } else if (inside(sidelist, ix, iy)) {
    ZRLOG("dragging files over SIDELIST (x=%.1f, y=%.1f)", static_cast<double>(x), static_cast<double>(y));
    target = sidelist;
  } else {
    ZRLOG("dragging files over (x=%.1f, y=%.1f)", static_cast<double>(x), static_cast<double>(y));
  }
  ZRList* list = target != nullptr ? target->getList() : nullptr;
  if (list == nullptr) return false;
  for (const ZRString& path : paths) {
    if (DirExists(path)) {
      list->addFolder(path, true);
    } else {
      list->addFile(path);
    }
  }
  return !paths.empty();
}
