#include "main_dj/main_window_place.h"

#include "actions_dj/action_support.h"
#include "actions_dj/zr_engine.h"
#include "common/zr_logging.h"
#include "gui/zr_node_manager.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_main_frame.h"

void loadMainWindowSettings() {
  ZRMainFrame* frame = GetApplicationMainWindow();
  if (frame == nullptr || theEngine().preferences == nullptr || frame->IsFullScreen()) return;
  const int width = settingInt(settings::MainWindowW);
  const int height = settingInt(settings::MainWindowH);
  // A size from another skin below this one's minimum is raised by the constraint layout's size rule.
  const wxSize client = width > 0 && height > 0 ? wxSize(width, height) : frame->skinClientSize();
  ZRLOG("the main window opens at %d x %d%s", client.x, client.y,
        width > 0 && height > 0 ? " (as it was at the last quit)" : "");
  frame->askClientSize(client);
  frame->CentreOnScreen(wxBOTH);
  ZRNodeManager* manager = frame->getNodeManager();
  if (settingInt(settings::MainWindowFullScreen) != 0 && manager != nullptr) manager->toggleFullScreenMode();
}

void saveMainWindowSettings() {
  ZRMainFrame* frame = GetApplicationMainWindow();
  if (frame == nullptr || theEngine().preferences == nullptr) return;
  const wxSize client = frame->windowedClientSize();
  setSettingInt(settings::MainWindowW, client.x);
  setSettingInt(settings::MainWindowH, client.y);
  setSettingInt(settings::MainWindowFullScreen, frame->IsFullScreen() ? 1 : 0);
}
