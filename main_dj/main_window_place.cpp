#include "main_dj/main_window_place.h"

#include "actions_dj/action_support.h"
#include "actions_dj/zr_engine.h"
#include "common/zr_logging.h"
#include "gui/zr_node_manager.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_main_frame.h"

void loadMainWindowSettings() {
  ZRMainFrame* frame = GetApplicationMainWindow();
  if (frame == nullptr || theEngine().preferences == nullptr) return;
  const int width = settingInt(settings::MainWindowW);
  const int height = settingInt(settings::MainWindowH);
  const bool stored = width > 0 && height > 0;
  const bool fullScreen = settingInt(settings::MainWindowFullScreen) != 0;
  if (frame->IsFullScreen()) {
    // The skin's load shows an image set made for this display full screen. That is the first start's
    // window; a user who left full screen before the last quit finds the window as it was left.
    if (!stored || fullScreen) return;
    ZRLOG("the main window leaves full screen for %d x %d (as it was at the last quit)", width, height);
    frame->leaveFullScreenAt(wxSize(width, height));
    frame->CentreOnScreen(wxBOTH);
    return;
  }
  // A size from another skin below this one's minimum is raised by the constraint layout's size rule.
  const wxSize client = stored ? wxSize(width, height) : frame->skinClientSize();
  ZRLOG("the main window opens at %d x %d%s", client.x, client.y, stored ? " (as it was at the last quit)" : "");
  frame->askClientSize(client);
  frame->CentreOnScreen(wxBOTH);
  ZRNodeManager* manager = frame->getNodeManager();
  if (fullScreen && manager != nullptr) manager->toggleFullScreenMode();
}

void saveMainWindowSettings() {
  ZRMainFrame* frame = GetApplicationMainWindow();
  if (frame == nullptr || theEngine().preferences == nullptr) return;
  const wxSize client = frame->windowedClientSize();
  setSettingInt(settings::MainWindowW, client.x);
  setSettingInt(settings::MainWindowH, client.y);
  setSettingInt(settings::MainWindowFullScreen, frame->IsFullScreen() ? 1 : 0);
}
