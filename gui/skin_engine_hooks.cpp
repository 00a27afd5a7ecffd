/*
 * Each skin-engine operation goes to the hook installed for it, or else to a fixed answer when
 * none is installed. The script and video fallbacks log their line at most once per process,
 * through an atomic flag each.
 */
#include "gui/skin_engine_hooks.h"

#include <atomic>
#include <utility>

#include "common/zr_hook.h"
#include "common/zr_logging.h"

namespace {

ZRHook<ZRInitSkinScriptHook> initScriptHook;
ZRHook<ZRCallSkinInitHook> callInitHook;
ZRHook<ZRCallSkinCallbackHook> callCallbackHook;
ZRHook<ZRTestEnableVideoButtonHook> videoButtonHook;

// exchange sets the flag and returns its old value, so only the first caller to find it false
// logs, even when threads race.
void sayOnce(std::atomic<bool>& said, const char* line) {
  if (!said.exchange(true)) ZRLOG("%s", line);
}

std::atomic<bool> scriptSaid{false};
std::atomic<bool> videoSaid{false};

}  // namespace

bool initSkinScript(const std::string& text) {
  // An installed hook answers every text, empty ones included; only the fallback treats an empty
  // text as success and a non-empty one as failure.
  if (auto hook = initScriptHook.get()) return hook(text);
  if (text.empty()) return true;
  sayOnce(scriptSaid, "skin script: no script engine yet; the script starts once one is installed");
  return false;
}

void callSkinInitFunction() {
  if (auto hook = callInitHook.get()) hook();
}

bool callSkinCallbackFunction(const std::string& function, int a, int b, int c) {
  if (auto hook = callCallbackHook.get()) return hook(function, a, b, c);
  return false;
}

void testEnableVideoButton() {
  if (auto hook = videoButtonHook.get()) {
    hook();
    return;
  }
  // With no hook the call does nothing but log, and only the first time.
  sayOnce(videoSaid, "video button: no video window; the button keeps its state");
}

void installInitSkinScriptHook(ZRInitSkinScriptHook hook) {
  initScriptHook.install(std::move(hook));
}
void installCallSkinInitHook(ZRCallSkinInitHook hook) {
  callInitHook.install(std::move(hook));
}
void installCallSkinCallbackHook(ZRCallSkinCallbackHook hook) {
  callCallbackHook.install(std::move(hook));
}
void installTestEnableVideoButtonHook(ZRTestEnableVideoButtonHook hook) {
  videoButtonHook.install(std::move(hook));
}
