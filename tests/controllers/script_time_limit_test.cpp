// Hostile controller scripts cannot freeze the program: a handler or a tick that loops forever, spins
// through sleeps, or comes back after a first stop is ended by the clock, and its script is switched off
// (across reconnects, until its file changes) with a log line. While the tick runs a script, the main
// thread's questions about the controllers and its skin-script callbacks do not wait for it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/controller_host.h"
#include "controllers/controller_script_sleep.h"
#include "controllers/zr_controller_script.h"
#include "controllers/zr_hardware_controller.h"
#include "controllers/zr_javascript.h"
#include "soundio/zr_memory_midi_transport.h"
#include "soundio/zr_midi_ports.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The shell's "sleep" handler is the real one: sleeps are what a CPU-time limit missed.
class SleepingHost : public ZRControllerHost {
 public:
  void pressAction(int, int, int, int, int) override {}
  bool callHandler(const char* handler, int value, int param, int deck) override {
    if (std::string(handler) != "callDj_Sleep") return false;
    callDj_Sleep(value, param, deck);
    return true;
  }
  int callNode(const char*, int, const char*, int, int, int, const char*) override { return -1; }
  void getValue(const char*, int, int&, double&, std::string&, int&, int) override {}
  int getId(const char*, int) override { return -1; }
  bool hasSettings() override { return false; }
  bool getSetting(const char*, TJSParam&) override { return false; }
  bool setSetting(const char*, const TJSParam&) override { return false; }
  bool setAudioDevice(const std::string&) override { return false; }
  void unmatchedMidi(int, int, int, int, int) override {}
  void runOnMainThread(std::function<void()>) override {}
};

double fakeNow = 1000.0;
double fakeClock() {
  return fakeNow;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Generous for a loaded machine, and far below the endless run an unbounded call would be.
constexpr double kStoppedWithin = 10.0;

// The outside testers' hostile script: every handler misbehaves on request (notes on MIDI channel 1);
// tickLoopAfter > 0 makes timerTick loop forever after that many ticks.
std::string hostileScript(int tickLoopAfter) {
  return std::string(
             "var tick = 0;\n"
             "function getLanguageVersion() { return 1; }\n"
             "function getSupportedMidiDeviceNameForInput(n) { return 'Evil MIDI Controller'; }\n"
             "function getSupportedMidiDeviceNameForOutput(n) { return 'Evil MIDI Controller'; }\n"
             "function controllerInit(id) { debug('evil: init'); }\n"
             "function messageReceived(id, status, channel, d1, d2) {\n"
             "  sendMidi(id, 0xB0, 0, 100, d1);\n"
             "  if (status != 0x90 || d2 == 0) return;\n"
             "  if (d1 == 20) { while (true) {} }\n"
             "  if (d1 == 22) { throw new Error('evil: thrown'); }\n"
             "  if (d1 == 23) { while (true) { call('sleep', 100); } }\n"
             "  if (d1 == 26) { while (true) { try { call('sleep', 100); } catch (e) {} } }\n"
             "}\n"
             "function timerTick(id) { tick++; if (") +
         std::to_string(tickLoopAfter) + " > 0 && tick > " + std::to_string(tickLoopAfter) +
         ") { while (true) {} } }\n";
}

class HostileScripts : public testing::Test {
 protected:
  void SetUp() override {
    setControllerHost(&host);
    setControllerClockForTesting(&fakeClock);
    transport = std::make_shared<ZRMemoryMidiTransport>();
    transport->addSource({"Evil MIDI Controller", "evil", 0, 0});
    transport->addDestination({"Evil MIDI Controller", "evil", 0, 0});
    setMidiTransports({transport});
  }
  void TearDown() override {
    deinitControllers();
    setControllerClockForTesting(nullptr);
    setControllerHost(nullptr);
  }
  // Starts the controllers on one script and binds it by the port's name.
  ZRHardwareController* start(const std::string& text) {
    orvel_test::writeFile(scripts.file("evil.js"), text);
    initControllers(scripts.path(), "");
    ZRHardwareController* c = ZRHardwareController::at(0);
    if (c == nullptr) return nullptr;
    fakeNow += kNameMatchDelaySeconds;
    ZRHardwareController::SendTickToAll();
    ZRHardwareController::SendTickToAll();
    return c->matched() && c->scriptIndex() == 0 ? c : nullptr;
  }
  // Echoes the script sent back (it echoes every message it handles as a control change).
  size_t echoes() const {
    size_t n = 0;
    for (const Bytes& m : transport->sent("Evil MIDI Controller")) n += !m.empty() && m[0] == 0xB0 ? 1 : 0;
    return n;
  }
  // Sends a note and runs the drain; its seconds.
  double note(int number) {
    transport->inject("Evil MIDI Controller", {0x90, static_cast<unsigned char>(number), 100});
    const auto begin = std::chrono::steady_clock::now();
    processControllerMidiQueue();
    return secondsSince(begin);
  }

  SleepingHost host;
  std::shared_ptr<ZRMemoryMidiTransport> transport;
  orvel_test::TempDir scripts;
};

class RunawayHandler : public HostileScripts, public testing::WithParamInterface<int> {};

// Notes 20 (a loop), 23 (a loop of sleeps) and 26 (sleeps whose refusals it catches) each stop within
// the limit; the script is then off: a second runaway, or any message, no longer reaches it.
TEST_P(RunawayHandler, IsStoppedAndItsScriptSwitchedOff) {
  orvel_test::LogCapture log;
  ASSERT_NE(start(hostileScript(0)), nullptr);
  EXPECT_EQ(log.count("evil: init"), 1);
  EXPECT_LT(note(GetParam()), kStoppedWithin);
  const size_t echoed = echoes();
  EXPECT_EQ(log.count("it is switched off"), 1) << log.joined();
  EXPECT_LT(note(20), 0.2);
  EXPECT_LT(note(23), 0.2);
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) ZRHardwareController::SendTickToAll();
  EXPECT_LT(secondsSince(begin), 0.2);
  EXPECT_EQ(echoes(), echoed);
  EXPECT_EQ(log.count("error: controller script '" + scripts.file("evil.js") + "' switched off"), 1)
      << log.joined();
}

INSTANTIATE_TEST_SUITE_P(Notes, RunawayHandler, testing::Values(20, 23, 26));

// A thrown error is not a runaway: the script keeps running.
TEST_F(HostileScripts, AThrowingHandlerStaysOn) {
  ASSERT_NE(start(hostileScript(0)), nullptr);
  note(22);
  note(22);
  EXPECT_EQ(echoes(), 2u);
  ZRControllerScript* s = controllerScripts().at(0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->switchedOff());
}

// The tick's loop after 5 ticks is stopped once; the script stays off through a reconnect of the
// controllers, and runs again once its file has changed.
TEST_F(HostileScripts, ARunawayTickStaysOffUntilTheFileChanges) {
  orvel_test::LogCapture log;
  ASSERT_NE(start(hostileScript(5)), nullptr);
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) ZRHardwareController::SendTickToAll();
  EXPECT_LT(secondsSince(begin), kStoppedWithin);
  EXPECT_EQ(log.count("it is switched off"), 1) << log.joined();
  ZRControllerScript* s = controllerScripts().at(0);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->switchedOff());
  note(1);
  EXPECT_EQ(echoes(), 0u);

  reinitializeAllConnectedControllers(true);
  fakeNow += kNameMatchDelaySeconds;
  for (int i = 0; i < 4; ++i) ZRHardwareController::SendTickToAll();
  note(1);
  EXPECT_EQ(echoes(), 0u);
  EXPECT_EQ(log.count("evil: init"), 1);

  // The user mends the script.
  orvel_test::writeFile(scripts.file("evil.js"), hostileScript(0) + "// mended\n");
  std::filesystem::last_write_time(
      scripts.file("evil.js"),
      std::filesystem::last_write_time(scripts.file("evil.js")) + std::chrono::seconds(2));
  reinitializeAllConnectedControllers(true);
  fakeNow += kNameMatchDelaySeconds;
  for (int i = 0; i < 4; ++i) ZRHardwareController::SendTickToAll();
  EXPECT_FALSE(s->switchedOff());
  EXPECT_EQ(log.count("evil: init"), 2);
  note(1);
  EXPECT_EQ(echoes(), 1u);
}

// An identity function that never returns leaves a script that matches nothing, and the scan goes on.
TEST_F(HostileScripts, ARunawayIdentityFunctionRefusesTheScript) {
  orvel_test::LogCapture log;
  orvel_test::writeFile(
      scripts.file("evil.js"),
      "function getLanguageVersion() { return 1; }\n"
      "function getFileVersion() { while (true) { call('sleep', 100); } }\n"
      "function getSupportedMidiDeviceNameForInput(n) { return 'Evil MIDI Controller'; }\n");
  const auto begin = std::chrono::steady_clock::now();
  initControllers(scripts.path(), "");
  EXPECT_LT(secondsSince(begin), kStoppedWithin);
  ZRControllerScript* s = controllerScripts().at(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getDeviceType(), -1);
  EXPECT_FALSE(s->matchesMIDI_nameInput("Evil MIDI Controller"));
}

// While the tick runs a slow (but not runaway) script under the controllers' lock, the main thread's
// questions answer at once, and a skin-script callback waits for the next tick instead of for the lock.
TEST_F(HostileScripts, TheMainThreadDoesNotWaitForATickRunningAScript) {
  orvel_test::LogCapture log;
  ZRHardwareController* c = start(
      "function getLanguageVersion() { return 1; }\n"
      "function getSupportedMidiDeviceNameForInput(n) { return 'Evil MIDI Controller'; }\n"
      "function getSupportedMidiDeviceNameForOutput(n) { return 'Evil MIDI Controller'; }\n"
      "function timerTick(id) { debug('in tick'); call('sleep', 100); call('sleep', 100); call('sleep', "
      "100); "
      "}\n");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(createSkinScript("function knob_onmousedown(a, b, c) { debug('skin knob ' + a); }\n"));
  log.clear();  // the ticks of start() said so already
  auto ticking = std::async(std::launch::async, [] {
    for (int i = 0; i < 4; ++i) ZRHardwareController::SendTickToAll();
  });
  // The tick is inside the script (and holds the lock) once the script has said so.
  for (int i = 0; i < 1000 && log.count("in tick") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(log.count("in tick"), 1);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(ZRHardwareController::getControllersConnected(0), 1);
  EXPECT_TRUE(ZRHardwareController::IsMidiDeviceConnectedAndHasScriptAssigned(c->midiInputIndex()));
  EXPECT_FALSE(callSkinScriptCallback("knob_onmousedown", 7, 0, 0));
  EXPECT_LT(secondsSince(begin), 0.2);  // a tick holds the lock for 0.3 s at a time
  ticking.get();
  EXPECT_EQ(log.count("skin knob 7"), 1) << log.joined();
  EXPECT_EQ(log.count("switched off"), 0);
}

}  // namespace
