/*
 * Keeps the user's overlay list shown on the video output and tied to a file. The list lives in
 * simpleOverlays. userLayer makes a ZROverlayGraphicsSimple in the output's layer stack, and
 * refreshSimpleOverlays refills it from the list. The stack generation kept in g_layerGeneration
 * shows when a rebuilt stack no longer holds the layer; pollOverlayLayer checks this at each tick
 * and posts a refresh. loadOverlaysFile and saveOverlaysFile update the CurrentOverlaysFilename
 * preference and the set of failed files, which the shut-down save reads. Slots called from other
 * threads hand their work to the main thread through onMainThread.
 */
#include "main_dj/overlay_actions.h"

#include <wx/checklst.h>
#include <wx/window.h>

#include <atomic>
#include <set>

#include "actions_dj/action_controls.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"
#include "common/zr_preferences.h"
#include "gui_nodes/zr_control_support.h"
#include "main_dj/shell_folders.h"
#include "main_dj/shell_state.h"
#include "main_dj/zr_shell.h"
#include "video_mixing/zr_overlay_graphics_layers.h"
#include "video_mixing/zr_overlay_graphics_simple.h"
#include "video_mixing/zr_simple_overlays.h"
#include "video_mixing/zr_video_output.h"

namespace {

// The dialog's check list is found by this window id.
constexpr int kOverlayCheckList = 10175;
constexpr const char* kFileKey = "CurrentOverlaysFilename";
constexpr const char* kVisibleKey = "CurrentOverlaysVisible";

// The stack generation the layer was added to: a newer stack was made without it (the old one deleted it).
std::atomic<int> g_layerGeneration{0};
// Posted by the GUI tick, cleared when the refresh has run.
std::atomic<bool> g_refreshPosted{false};
// Files that did not load: never written over by the shut-down.
std::set<ZRString> g_failedFiles;

// A function-local static, so one token serves every posted call for the life of the program.
const ZRLifeToken& lifeToken() {
  static const ZRLifeToken token;
  return token;
}

// The call runs on the main thread under a watch of the file's life token.
void onMainThread(std::function<void()> fn) {
  runOnMainThread(lifeToken().watch(), std::move(fn));
}

ZRString defaultOverlaysFile() {
  ZRString folder = theShell().theOverlaysDir;
  // Adds a separator only when the folder lacks one, so the path never gets two.
  folder.appendSeparatorIfNeeded();
  return folder + ZRString("default.xml");
}

// The layer, made when missing and the output's stack exists; null otherwise.
ZROverlayGraphicsSimple* userLayer() {
  ZROverlayGraphicsLayers* stack = getOverlayGraphicsLayers();
  const int generation = getOverlayGraphicsLayersGeneration();
  // A stored pointer counts only while a stack exists and has the generation the layer was added
  // at. Otherwise the pointer is forgotten without a delete.
  if (theShell().overlayGraphicsLayerSimple != nullptr &&
      (stack == nullptr || generation != g_layerGeneration)) {
    // Deleted with the stack it was in.
    theShell().overlayGraphicsLayerSimple = nullptr;
  }
  if (theShell().overlayGraphicsLayerSimple != nullptr) return theShell().overlayGraphicsLayerSimple;
  if (stack == nullptr) {
    ZRLOG("error: overlay graphics layers object does not exist");
    return nullptr;
  }
  auto* layer = new ZROverlayGraphicsSimple(stack->getItemRenderCallback(), nullptr);
  int visible = 1;
  // A missing setting leaves the overlays shown (visible stays 1).
  if (theEngine().preferences != nullptr && !theEngine().preferences->getValue(kVisibleKey, visible))
    visible = 1;
  layer->setVisible(visible != 0);
  stack->addLayer(layer, nullptr);
  theShell().overlayGraphicsLayerSimple = layer;
  // Recording the generation stops pollOverlayLayer from posting further refreshes for this stack.
  g_layerGeneration = generation;
  return layer;
}

}  // namespace

void setVisibleVideoOverlays(int value, int, int, ZRDrawNode*) {
  // Only a layer that already exists is changed; none is made here. The setting is stored either
  // way.
  onMainThread([value] {
    if (theEngine().preferences != nullptr)
      theEngine().preferences->setValue(kVisibleKey, value, 0, ZRPreferences::NotificationProgram);
    if (ZROverlayGraphicsSimple* layer = theShell().overlayGraphicsLayerSimple) layer->setVisible(value != 0);
  });
}

void FVideoOverlaysOnChange(int value, int param, int deck, ZRDrawNode*) {
  ZRLOG("FVideoOverlaysOnChange param=%d, tag=%d, deck=%d", value, param, deck);
  onMainThread([value] {
    // A stale or out-of-range index, such as -1, is ignored.
    if (value < 0 || value >= static_cast<int>(theShell().overlaysFiles.size())) return;
    if (loadOverlaysFile(theShell().overlaysFiles[static_cast<size_t>(value)], ZRString())) {
      refreshSimpleOverlays(nullptr, -1, false);
    } else {
      // The drop-down goes back to the file still in use.
      refreshVideoOverlaysFiles(theShell().theOverlaysDir, true);
    }
  });
}

void refreshSimpleOverlays(wxWindow* dialog, int index, bool select) {
  // Does nothing once shut-down has begun.
  if (theShell().deinitStarted.load()) return;
  if (ZROverlayGraphicsSimple* layer = userLayer()) {
    // Clear, add, commit: the layer always gets the whole list again, never a diff.
    layer->clearItems();
    simpleOverlays.addItemsToLayer(layer);
    layer->commitChanges();
  }
  auto* list =
      dialog != nullptr ? dynamic_cast<wxCheckListBox*>(dialog->FindWindow(kOverlayCheckList)) : nullptr;
  if (list == nullptr) return;
  list->Clear();
  simpleOverlays.addItemsToCheckListBox(list);
  // The selection is made only for an index inside the refilled list.
  if (select && index >= 0 && index < static_cast<int>(list->GetCount())) list->SetSelection(index);
}

void refreshVideoOverlaysFiles(const ZRString& folder, bool selectCurrent) {
  ZRActionControls& controls = actionControls();
  // Read before the lists are cleared, so the selection can be kept when selectCurrent is false.
  const int previous = controls.getSelectedIndex(ACT_dropdown_video_overlay, -1);
  theShell().overlaysFiles.clear();
  std::vector<std::pair<ZRString, int>> items;
  const ZRString current = currentOverlaysFile();
  int currentAt = -1;
  // With no folder, the drop-down is emptied and overlaysFiles stays empty.
  if (folder.empty()) {
    controls.setItems(ACT_dropdown_video_overlay, -1, items);
    return;
  }
  ZRString base = folder;
  base.appendSeparatorIfNeeded();
  void* handle = nullptr;
  ZRString name;
  bool isFolder = false;
  // Only files ending in ".xml" are kept. Each item's value is its index in overlaysFiles, which
  // is how FVideoOverlaysOnChange finds the path.
  for (bool more = findFirst(folder, ZRString("*"), &handle, &name, &isFolder); more;
       more = findNext(handle, &name, &isFolder)) {
    const ZRString path = base + name;
    if (isFolder || !path.endsWith(ZRString(".xml"))) continue;
    // Compared by full path, so the file in use is only found here when it lies in this folder.
    if (path == current) currentAt = static_cast<int>(theShell().overlaysFiles.size());
    items.emplace_back(path.getName(), static_cast<int>(theShell().overlaysFiles.size()));
    theShell().overlaysFiles.push_back(path);
  }
  if (handle != nullptr) findClose(handle);
  // No files: a single "- none -" item at 0 is selected. overlaysFiles stays empty, so choosing
  // that item is out of range and ignored.
  if (theShell().overlaysFiles.empty()) {
    items.emplace_back(ZRString("- none -"), 0);
    controls.setItems(ACT_dropdown_video_overlay, -1, items);
    controls.selectIndex(ACT_dropdown_video_overlay, -1, 0, false);
    return;
  }
  // The file in use from elsewhere is appended at the end. With three files in the folder, it
  // becomes item 3.
  if (selectCurrent && currentAt < 0 && FileExists(current)) {
    currentAt = static_cast<int>(theShell().overlaysFiles.size());
    items.emplace_back(current.getName(), currentAt);
    theShell().overlaysFiles.push_back(current);
  }
  controls.setItems(ACT_dropdown_video_overlay, -1, items);
  // Without selectCurrent, the earlier index is reused as a number, not matched to a file name.
  const int selected = selectCurrent ? currentAt : previous;
  if (selected >= 0) controls.selectIndex(ACT_dropdown_video_overlay, -1, selected, false);
}

ZRString currentOverlaysFile() {
  ZRString file;
  // An empty stored name falls back to the shipped default file.
  if (theEngine().preferences != nullptr && theEngine().preferences->getValue(kFileKey, &file) &&
      !file.empty())
    return file;
  return defaultOverlaysFile();
}

bool loadOverlaysFile(const ZRString& path, const ZRString& base) {
  if (!simpleOverlays.load(path, base)) {
    // A failed path stays marked, and the setting keeps naming the old file.
    g_failedFiles.insert(path);
    return false;
  }
  // A file that loads after an earlier failure may be saved over again.
  g_failedFiles.erase(path);
  if (theEngine().preferences != nullptr)
    theEngine().preferences->setValue(kFileKey, path, 0, ZRPreferences::NotificationProgram);
  return true;
}

bool saveOverlaysFile(const ZRString& path) {
  if (!simpleOverlays.save(path)) return false;
  // A successful save also clears any failure mark on that path.
  g_failedFiles.erase(path);
  if (theEngine().preferences != nullptr)
    theEngine().preferences->setValue(kFileKey, path, 0, ZRPreferences::NotificationProgram);
  return true;
}

void loadOverlaysAtStart() {
  ZRSimpleOverlays::setOverlaysFolder(theShell().theOverlaysDir);
  const ZRString file = currentOverlaysFile();
  // The shipped list names its pictures relative to the Overlays folder.
  loadOverlaysFile(file, file == defaultOverlaysFile() ? theShell().theOverlaysDir : ZRString());
  refreshVideoOverlaysFiles(theShell().theOverlaysDir, true);
  int visible = 1;
  if (theEngine().preferences != nullptr && !theEngine().preferences->getValue(kVisibleKey, visible))
    visible = 1;
  // false sets the switch without running its actions. The layer is made later by userLayer, which
  // reads the same setting.
  actionControls().setSwitched(ACT_enable_video_overlays, -1, visible != 0, false);
}

void saveOverlaysAtShutDown() {
  const ZRString file = currentOverlaysFile();
  // The list in memory is not this file's content, so the file is not written over.
  if (g_failedFiles.count(file) != 0) {
    ZRLOG("overlays: '%s' did not load; it is not written over", file.utf8());
    return;
  }
  // Nothing to keep and no file yet: a first run that never reached its overlays writes nothing.
  if (simpleOverlays.getTotalItems() == 0 && !FileExists(file)) return;
  saveOverlaysFile(file);
}

void pollOverlayLayer() {
  ZROverlayGraphicsLayers* stack = getOverlayGraphicsLayers();
  if (stack == nullptr || theShell().deinitStarted.load()) return;
  // Same generation: the layer is already on the current stack.
  if (getOverlayGraphicsLayersGeneration() == g_layerGeneration) return;
  // Only one refresh waits at a time; ticks before it runs return here.
  if (g_refreshPosted.exchange(true)) return;
  onMainThread([] {
    // Cleared first so a later change can post again. The generation is checked again because a
    // refresh may already have put the layer on the stack.
    g_refreshPosted.store(false);
    if (getOverlayGraphicsLayersGeneration() != g_layerGeneration) refreshSimpleOverlays(nullptr, -1, false);
  });
}
