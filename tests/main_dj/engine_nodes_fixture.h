#pragma once
// A skin engine without a window, made of the real control classes, as the shell's tick, messages and
// script calls reach it (the shell's windowlessManager), and as the actions reach it (the installed controls over
// its node table); optionally bound as at start-up.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "actions_dj/action_controls.h"
#include "actions_dj/skin/zr_node_table_controls.h"
#include "controllers/controller_host.h"
#include "controllers/controller_script_api.h"
#include "controllers/zr_javascript.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_control_classes.h"
#include "main_dj/action_binding_check.h"
#include "main_dj/action_bindings.h"
#include "main_dj/controller_values.h"
#include "main_dj/controllers_start.h"
#include "main_dj/engine_nodes.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_shell.h"

namespace orvel_test {

class EngineNodesTest : public ::testing::Test {
 protected:
  EngineNodesTest() {
    registerControlClasses();
    manager = std::make_unique<ZRNodeManager>(nullptr, &factory);
    theShell().windowlessManager = manager.get();
    installActionControls(std::make_shared<ZRNodeTableControls>(manager.get()));
  }
  ~EngineNodesTest() override {
    installActionControls(nullptr);
    theShell().windowlessManager = nullptr;
  }

  void bindAll() {
    resetBindingRecords();
    bindActionsStageA(*manager);
    bindActionsStageB(*manager);
    bindActionsStageC(*manager);
  }
  // Runs line as the skin's script would, with the program's own controller host.
  void runScript(const std::string& line) {
    auto js = ZRJavaScript::create("function run() { " + line + "; }");
    ASSERT_TRUE(js->isOk());
    defineSkinScriptFunctions(*js);
    setControllerHost(shellControllerHost());
    EXPECT_TRUE(js->callFunction("run", 0, nullptr, true));
    setControllerHost(nullptr);
  }
  // What a script's getValue(name, deck) answers as a whole number, and as a number.
  static int scriptValue(const char* name, int deck) { return scriptAnswer(name, deck).first; }
  static double scriptNumber(const char* name, int deck) { return scriptAnswer(name, deck).second; }
  static std::pair<int, double> scriptAnswer(const char* name, int deck) {
    int value = -1, type = 0;
    double number = 0;
    char out[8];
    GetEngineValue(name, deck, value, number, out, sizeof out, type, 0);
    return {value, number};
  }
  template <typename T>
  T* node(const char* action, int deck) {
    return dynamic_cast<T*>(manager->getNode(action, deck));
  }

  ZRControlClassFactory factory;
  std::unique_ptr<ZRNodeManager> manager;
};

}  // namespace orvel_test
