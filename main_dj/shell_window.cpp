/*
 * Reaches the main window and its node manager, falling back to the shell's windowless manager,
 * and hands node lookups to engineNode.
 */
#include "main_dj/shell_window.h"

#include "gui/zr_node_manager.h"
#include "main_dj/engine_nodes.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"

ZRMainFrame* GetApplicationMainWindow() {
  return theShell().MainFrame;
}

ZRNodeManager* shellNodeManager() {
  if (ZRNodeManager* manager = mainFrameNodeManager()) return manager;
  return theShell().windowlessManager.load();
}

ZRDrawNode* shellNode(int action, int deck) {
  return engineNode(action, deck);
}
