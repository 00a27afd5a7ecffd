/*
 * Connects the controller layer to the shell. ShellControllerHost forwards each request of the
 * controllers (actions, script handlers, nodes, values, ids, settings, the audio device, unmatched
 * MIDI, main-thread work) to the shell's own functions, and one static instance serves them all.
 * startControllers installs that host and the three skin-script hooks, starts the controllers from
 * their folders, and then starts the script of the skin that is already loaded. stopControllers
 * clears the hooks, stops the controllers and removes the host last. The started flag turns a
 * repeated start or stop into nothing.
 */
#include "main_dj/controllers_start.h"

#include <wx/app.h>

#include <cstring>
#include <string>

#include "actions_dj/zr_engine.h"
#include "common/zr_logging.h"
#include "common/zr_preferences.h"
#include "controllers/controller_host.h"
#include "controllers/zr_hardware_controller.h"
#include "controllers/zr_javascript.h"
#include "gui/skin_engine_hooks.h"
#include "gui/zr_node_manager.h"
#include "main_dj/audio_device_choice.h"
#include "main_dj/controller_values.h"
#include "main_dj/script_node_access.h"
#include "main_dj/shell_folders.h"
#include "main_dj/shell_window.h"
#include "main_dj/skin_choice.h"
#include "main_dj/zr_midi_shortcuts.h"

namespace {

class ShellControllerHost : public ZRControllerHost {
 public:
  void pressAction(int type, int actionId, int deck, int value, int extra) override {
    controllerCallFunctionCallback(type, actionId, deck, value, extra);
  }
  bool callHandler(const char* handler, int value, int param, int deck) override {
    const ScriptCallHandler function = scriptCallHandler(handler);
    if (function == nullptr) return false;
    function(value, param, deck);
    return true;
  }
  int callNode(const char* name, int deck, const char* command, int first, int second, int third,
               const char* text) override {
    return callNode_impl(name, deck, command, first, second, third, text);
  }
  void getValue(const char* name, int deck, int& value, double& number, std::string& text, int& type,
                int scrollLength) override {
    // One byte more than the largest parameter text, zeroed. GetEngineValue writes within this
    // size and terminates, so text receives at most kMaxParamTextBytes bytes.
    char buffer[kMaxParamTextBytes + 1] = {0};
    GetEngineValue(name, deck, value, number, buffer, sizeof buffer, type, scrollLength);
    text = buffer;
  }
  int getId(const char* name, int deck) override { return GetEngineNodeId(name, deck); }
  bool hasSettings() override { return theEngine().preferences != nullptr; }
  bool getSetting(const char* key, TJSParam& value) override {
    if (theEngine().preferences == nullptr) return false;
    int i = 0;
    float f = 0;
    char text[ZRPreferences::kMaxTextBytes + 1] = {0};
    // Reading is tried as int, then as float, then as text. The first getValue that succeeds
    // decides the parameter's type; if none succeeds, the answer is false.
    if (theEngine().preferences->getValue(key, i)) {
      value = TJSParam::ofInt(i);
    } else if (theEngine().preferences->getValue(key, f)) {
      value = TJSParam::ofFloat(f);
    } else if (theEngine().preferences->getValue(key, text)) {
      value = TJSParam::ofString(text);
    } else {
      return false;
    }
    return true;
  }
  bool setSetting(const char* key, const TJSParam& value) override {
    if (theEngine().preferences == nullptr) return false;
    if (value.type == TJSParam::String) {
      theEngine().preferences->setValue(key, value.text.c_str(), 0, ZRPreferences::NotificationProgram);
    } else {
      theEngine().preferences->setValue(key, value.floatValue, 0, ZRPreferences::NotificationProgram);
    }
    return true;
  }
  bool setAudioDevice(const std::string& candidates) override {
    // The answer is given now, on the script's thread; the choice is applied on the main thread.
    if (audioDeviceForCandidates(ZRString(candidates.c_str())).empty()) return false;
    // candidates is captured by value because the work runs later on the main thread, after this
    // call has returned.
    runOnMainThread([candidates] { tryToSetAudioDevice(ZRString(candidates.c_str())); });
    return true;
  }
  void unmatchedMidi(int status, int channel, int data1, int data2, int offsetMs) override {
    GUISynched_MIDICallback(nullptr, status, channel, data1, data2, offsetMs);
  }
  void runOnMainThread(std::function<void()> work) override {
    // Without a wx application object the work is dropped.
    if (wxTheApp != nullptr) wxTheApp->CallAfter(std::move(work));
  }
};

ShellControllerHost host;
bool started = false;

}  // namespace

ZRControllerHost* shellControllerHost() {
  return &host;
}

void startControllers() {
  // The started flag makes a second start return at once, so the host and hooks are never
  // installed twice.
  if (started) return;
  started = true;
  setControllerHost(&host);
  installInitSkinScriptHook([](const std::string& text) { return createSkinScript(text.c_str()); });
  installCallSkinInitHook([] { callSkinScriptInit(); });
  installCallSkinCallbackHook([](const std::string& function, int a, int b, int c) {
    return callSkinScriptCallback(function.c_str(), a, b, c);
  });
  initControllers(GetControllersDir().utf8(), getResourcesDir(ZRString("controllers")).utf8());
  // The first skin is loaded before the script engine is here, so its script starts now: without it the
  // skin's own buttons (its page tabs) would do nothing until the next skin load.
  if (ZRNodeManager* manager = shellNodeManager()) {
    std::string script;
    {
      // The tree lock is held only to copy the script, and it is released before the script runs.
      ZRNodeManager::TreeLock hold(*manager);
      script = manager->getSkinScript();
    }
    if (!script.empty()) {
      initSkinScript(script);
      callSkinInitFunction();
    }
  }
}

void stopControllers() {
  if (!started) return;
  started = false;
  // The hooks are cleared before deinitControllers, and the host is removed only after it.
  installInitSkinScriptHook(nullptr);
  installCallSkinInitHook(nullptr);
  installCallSkinCallbackHook(nullptr);
  deinitControllers();
  setControllerHost(nullptr);
}
