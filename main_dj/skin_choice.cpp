/*
 * Builds the shell's skin catalogue, picks and loads skins sized to the display the main window is
 * on, and restores each skin's stored panel sizes. loadSkin is the centre: it resolves the key,
 * falling back to getDefaultSkin, and asks the skin manager for the best XML and image for the
 * display size. It then hands them to the main window or, when there is none, to the loader set by
 * setSkinWindowLoader, and ends with applySkinSettings. The loader is guarded by loaderLock; the
 * other state lives in theShell(). Only scanAllSkins here creates the catalogue, and the other
 * skin calls return without it.
 */
#include "main_dj/skin_choice.h"

#include <wx/display.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "actions_dj/skin/zr_library_layout.h"
#include "actions_dj/skin/zr_library_nodes.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/action_vocabulary.h"
#include "common/zr_logging.h"
#include "common/zr_preferences.h"
#include "controllers/zr_hardware_controller.h"
#include "gui/zr_node_manager.h"
#include "gui/zr_skin_manager.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shell_folders.h"
#include "main_dj/shell_window.h"
#include "main_dj/startup_problems.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"

namespace {

// loadSkin copies the loader under this lock and calls the copy outside it, so a loader that
// itself calls setSkinWindowLoader does not block on the lock.
std::mutex loaderLock;
// Empty until setSkinWindowLoader is called; a windowless loadSkin then loads no skin files but
// still applies the stored panel settings.
ZRSkinWindowLoader windowLoader;

}  // namespace

void setSkinWindowLoader(ZRSkinWindowLoader loader) {
  std::lock_guard lock(loaderLock);
  windowLoader = std::move(loader);
}

void getMainDisplaySize(int& width, int& height) {
  wxWindow* window = GetApplicationMainWindow();
  // GetFromWindow gives wxNOT_FOUND when the window lies on no display; display 0 is used then, as
  // it is when there is no main window.
  int index = window != nullptr ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  if (index == wxNOT_FOUND) index = 0;
  const wxVideoMode mode = wxDisplay(static_cast<unsigned>(index)).GetCurrentMode();
  width = mode.GetWidth();
  height = mode.GetHeight();
  if (width <= 0 || height <= 0) {
    // Some displays report no mode: their geometry is the size.
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetGeometry();
    width = area.GetWidth();
    height = area.GetHeight();
  }
}

void scanAllSkins(wxChoice* choice) {
  // Made on first use and kept; once it holds skins, later calls return at once and leave choice
  // untouched, while an empty catalogue is scanned again.
  if (theShell().skinManager == nullptr) theShell().skinManager = new ZRSkinManager();
  if (theShell().skinManager->getTotalSkins() > 0) return;
  // The built-in skins come without a tag, the other folders with theirs; the user's Skins folder
  // is read last.
  theShell().skinManager->addSkinsFromFolder(getResourcesDir("skins"), nullptr);
  theShell().skinManager->addSkinsFromFolder(getResourcesDir("skins-halden"), "[halden]");
  theShell().skinManager->addSkinsFromFolder(getResourcesDir("skins-brevo"), "[brevo]");
  theShell().skinManager->addSkinsFromFolder(theShell().theSkinsDir, "[u]");
  theShell().skinManager->addSkinsToComboBox(choice, 1);
}

void getDefaultSkin(char* name) {
  if (name == nullptr || theShell().skinManager == nullptr) return;
  int width = 0, height = 0;
  getMainDisplaySize(width, height);
  ZRLOG("getDefaultSkin for resolution %d x %d", width, height);
  std::string key;
  theShell().skinManager->getBestSkinForResolution(kPreferredDefaultSkin, width, height, key);
  // strncpy does not terminate a key of kMaxTextBytes bytes or more, so the last byte is set by
  // hand; name must therefore hold kMaxTextBytes + 1 bytes.
  std::strncpy(name, key.c_str(), ZRPreferences::kMaxTextBytes);
  name[ZRPreferences::kMaxTextBytes] = 0;
}

void loadSkin(const char* name) {
  if (theShell().skinManager == nullptr) return;
  std::string key = name != nullptr ? name : "";
  // A null name or a key the catalogue lacks is replaced by the default skin for the display; the
  // stored setting is not rewritten here.
  if (theShell().skinManager->findSkin(key) == nullptr) {
    char fallback[ZRPreferences::kMaxTextBytes + 1] = {0};
    getDefaultSkin(fallback);
    key = fallback;
  }
  int width = 0, height = 0;
  getMainDisplaySize(width, height);
  ZRLOG("loadSkin '%s' for resolution %d x %d", key.c_str(), width, height);

  ZRString xmlPath, imagePath;
  int imageWidth = 0, imageHeight = 0, parts = 0;
  // A part count of zero or less is treated as a failure, the same as a false return, and nothing
  // is loaded.
  if (!theShell().skinManager->getBestSkinDetailsForResolution(key, width, height, xmlPath, imagePath,
                                                               imageWidth, imageHeight, parts) ||
      parts <= 0) {
    tellUserAboutProblem("error - cannot get a suitable skin image for the current resolution/aspect ratio",
                         ZRString(), GetApplicationMainWindow());
    return;
  }
  ZRMainFrame* frame = GetApplicationMainWindow();
  // With no main window, which is a skin engine run without one, the registered loader receives
  // the files when one is set.
  if (frame == nullptr) {
    ZRSkinWindowLoader loader;
    {
      std::lock_guard lock(loaderLock);
      loader = windowLoader;
    }
    if (loader) loader(xmlPath, imagePath, imageWidth, imageHeight, parts);
    applySkinSettings(xmlPath);
    return;
  }
  frame->loadSkin(xmlPath, imagePath, imageWidth, imageHeight, parts);
  // A frame that is still hidden after loadSkin is shown centred with the "NO SKIN WAS LOADED"
  // message, and the stored panel sizes are not applied.
  if (!frame->IsShown()) {
    frame->CentreOnScreen(wxBOTH);
    frame->Show();
    tellUserAboutProblem("error - NO SKIN WAS LOADED", ZRString(), frame);
    return;
  }
  ZRNodeManager* manager = shellNodeManager();
  // When the chosen image exactly matches the display, for example a 1920 x 1080 image on a 1920 x
  // 1080 display, and the window is not already full screen, the skin goes full screen. Otherwise
  // the window is centred and repainted.
  if (imageWidth == width && imageHeight == height && !frame->IsFullScreen() && manager != nullptr) {
    manager->toggleFullScreenMode();
  } else {
    frame->CentreOnScreen(wxBOTH);
    frame->Refresh();
  }
  applySkinSettings(xmlPath);
}

std::string skinPanelSettingKey(const ZRString& skinPath, const char* panel) {
  // Only skinPath's name as getName returns it goes into the key, so skin files of the same name
  // share their panel settings.
  return "__skin_" + skinPath.getName().utf8() + "__" + panel;
}

void applySkinSettings(const ZRString& skinPath) {
  // Without a settings store there is nothing to restore. A panel with no stored value reads -1
  // and is skipped below, as is any stored value of 0 or less.
  if (theEngine().preferences == nullptr) return;
  auto stored = [&](const char* panel) {
    return getFloatPreference(ZRString(skinPanelSettingKey(skinPath, panel)), -1.0f);
  };
  ZRNodeManager* manager = shellNodeManager();
  if (manager != nullptr && manager->useConstraints) {
    // A skin laid out by constraints places its panes anew at every window size, and the places stored at
    // another size would overlap them: the browser and the side table take their stored widths by moving
    // the splitters from where the layout put them, and the track table between them keeps the rest.
    ZRDrawNode* browser = shellNode(ACT_browser, -1);
    ZRDrawNode* playlist = shellNode(ACT_playlist, -1);
    ZRDrawNode* sidelist = shellNode(ACT_sidelist, -1);
    const float browserWidth = stored("browser_w"), sidelistWidth = stored("sidelist_w");
    if (browser != nullptr && browserWidth > 0) {
      // The shift is the stored width minus the width the layout gave. For example, a stored 300
      // against a laid-out 250 moves the browser's splitter boundary by +50.
      moveSplitterBoundary(shellNode(ACT_img_splitter_browser, -1), browser, playlist, kBrowserMinWidth,
                           static_cast<int>(lrintf(browserWidth - browser->width)));
    }
    if (sidelist != nullptr && sidelistWidth > 0) {
      // The sign is reversed because the side list lies right of its splitter. A laid-out 250
      // against a stored 300 gives -50, moving the boundary toward the playlist.
      moveSplitterBoundary(shellNode(ACT_img_splitter_list, -1), playlist, sidelist, kPlaylistMinWidth,
                           static_cast<int>(lrintf(sidelist->width - sidelistWidth)));
    }
    return;
  }
  // In this order: a panel's width before its place, the browser before the lists right of it.
  const struct {
    const char* panel;
    int action;
    bool width;
  } panels[] = {
      {"browser_w", ACT_browser, true},
      {"splitt_b_x", ACT_img_splitter_browser, false},
      {"playlist_w", ACT_playlist, true},
      {"playlist_x", ACT_playlist, false},
      {"splitt_l_x", ACT_img_splitter_list, false},
      {"sidelist_w", ACT_sidelist, true},
      {"sidelist_x", ACT_sidelist, false},
  };
  // Missing or non-positive values and nodes the skin lacks are skipped, so a skin without one of
  // these panels simply ignores that entry.
  for (const auto& p : panels) {
    const float value = stored(p.panel);
    if (value <= 0) continue;
    ZRDrawNode* node = shellNode(p.action, -1);
    if (node == nullptr) continue;
    if (p.width) {
      node->changeSize(value, -1);
    } else {
      node->setAbsolutePositionX(value);
    }
  }
}

// Only the UserInterface setting is written; loading follows from that setting's change. Without a
// settings store the found key is only logged.
void changeSkin(const char* partialName) {
  const std::string wanted = partialName != nullptr ? partialName : "";
  ZRLOG("changeSkin to '%s'", wanted.c_str());
  if (theShell().skinManager == nullptr) return;
  std::string key;
  if (!theShell().skinManager->getSkinFromPartialFilename(wanted, key)) {
    ZRLOG("ERROR - skin '%s' was NOT found", wanted.c_str());
    return;
  }
  if (theEngine().preferences != nullptr) {
    theEngine().preferences->setValue("UserInterface", key.c_str(), 0, ZRPreferences::NotificationProgram);
  }
  ZRLOG("yes, skin '%s' [%s] was found", wanted.c_str(), key.c_str());
}

void reloadSkin(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(reloadSkin, value, param, deck);
  // An empty key, which happens with no store or no value, reaches loadSkin, which loads the
  // default skin when findSkin does not know that key.
  char key[ZRPreferences::kMaxTextBytes + 1] = {0};
  if (theEngine().preferences != nullptr) theEngine().preferences->getValue("UserInterface", key);
  loadSkin(key);
}

void reloadMidi(int, int, int, ZRDrawNode*) {
  // Done by the next controller tick: the action may come from a script of a controller that the reload
  // destroys, or from the main thread while the tick walks the controllers.
  requestControllersReload();
}

// A learned MIDI message or a key presses the skin's button on the render thread: the window is the
// toolkit's, so the action goes to the main thread.
void FMinimizeApp(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FMinimizeApp, value, param, deck);
  ZRMainFrame* frame = GetApplicationMainWindow();
  if (frame == nullptr) return;
  if (frame->IsFullScreen()) frame->ShowFullScreen(false, wxFULLSCREEN_ALL);
  frame->Iconize(true);
}

void FMaximizeApp(int, int, int, ZRDrawNode*) {
  // Unlike reloadSkin, FMinimizeApp and FCloseApp, this is not posted to the main thread; it only
  // calls the node manager's full-screen toggle.
  if (ZRNodeManager* manager = shellNodeManager()) manager->toggleFullScreenMode();
}

void FCloseApp(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FCloseApp, value, param, deck);
  // Close(false) sends a close event that the window may veto, just as a user's close would.
  if (wxWindow* frame = GetApplicationMainWindow()) frame->Close(false);
}

void OnKBFocusPlaylistOrSideList(int focused, int, int, ZRDrawNode* node) {
  // Only a gained focus is recorded; losing focus keeps the last list that had it.
  if (focused != 0) theShell().lastFocusedPlaylist = node;
}

int GetEngineNodeId(const char* name, int deck) {
  ZRNodeManager* manager = shellNodeManager();
  if (name == nullptr || name[0] == 0 || manager == nullptr) return -1;
  // A name starting with '_' or a deck below -1 names a skin-script node, which is looked up by
  // name with deck -1 whatever deck was given.
  if (name[0] == '_' || deck < -1) {
    ZRDrawNode* node = manager->getExtraNode(ZRString(name), -1);
    return node != nullptr ? node->id : -1;
  }
  // A deck the node table has no block for would index past it.
  if (deck > 1) return -1;
  const int action = GetActionIndex(name);
  // Index 0, unknown names and the last action index are not addressable and give -1.
  if (action <= 0 || action >= CACTION_COUNT - 1) return -1;
  // Each deck has a block of CACTION_COUNT - 1 entries. Deck -1 (global) gives the action itself,
  // deck 0 gives action + (CACTION_COUNT - 1), and deck 1 gives action + 2 x (CACTION_COUNT - 1).
  return action + (CACTION_COUNT - 1) * (deck + 1);
}
