#include "main_dj/main_window_place.h"

#include "actions_dj/engine_globals.h"
#include "common/zr_logging.h"
#include "common/zr_preferences.h"
#include "gui/zr_node_manager.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_main_frame.h"

namespace {

int readSetting(const char* key) {
  int value = 0;
  return preferences != nullptr && preferences->getValue(key, value) ? value : 0;
}

void storeSetting(const char* key, int value) {
  preferences->setValue(key, value, 0, ZRPreferences::NotificationProgram);
}

}  // namespace

void loadMainWindowSettings() {
  ZRMainFrame* frame = GetApplicationMainWindow();
  if (frame == nullptr || preferences == nullptr || frame->IsFullScreen()) return;
  const int width = readSetting("MainWindowW");
  const int height = readSetting("MainWindowH");
  // A size from another skin below this one's minimum is raised by the constraint layout's size rule.
  const wxSize client = width > 0 && height > 0 ? wxSize(width, height) : frame->skinClientSize();
  ZRLOG("the main window opens at %d x %d%s", client.x, client.y,
        width > 0 && height > 0 ? " (as it was at the last quit)" : "");
  frame->askClientSize(client);
  frame->CentreOnScreen(wxBOTH);
  ZRNodeManager* manager = frame->getNodeManager();
  if (readSetting("MainWindowFullScreen") != 0 && manager != nullptr) manager->toggleFullScreenMode();
}

void saveMainWindowSettings() {
  ZRMainFrame* frame = GetApplicationMainWindow();
  if (frame == nullptr || preferences == nullptr) return;
  const wxSize client = frame->windowedClientSize();
  storeSetting("MainWindowW", client.x);
  storeSetting("MainWindowH", client.y);
  storeSetting("MainWindowFullScreen", frame->IsFullScreen() ? 1 : 0);
}
