#include "app/quit_signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/zr_logging.h"
#include "common/zr_thread_utils.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_main_frame.h"

namespace {

constexpr long kStepMs = 50;
constexpr auto kCloseMustBeginWithin = std::chrono::seconds(30);

std::atomic<bool> closeBegun{false};

// Who asked, for the log: the sender's process id and its program (as /proc tells it while it runs), so
// that a request nobody expected can be traced to its sender.
void logSender(int number, const siginfo_t& info) {
  if (info.si_code != SI_USER && info.si_code != SI_QUEUE) {
    ZRLOG("signal %d came from the system (code %d)", number, info.si_code);
    return;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/cmdline", static_cast<int>(info.si_pid));
  char program[256] = "";
  if (FILE* file = std::fopen(path, "rb")) {
    const size_t got = std::fread(program, 1, sizeof program - 1, file);
    program[got] = 0;
    std::fclose(file);
  }
  ZRLOG("signal %d came from process %d '%s' of user %d", number, static_cast<int>(info.si_pid),
        program[0] != 0 ? program : "(gone)", static_cast<int>(info.si_uid));
}

// One step of the quit, on the main thread. A dialog is a stack object of the code that waits in its
// loop, and the main window's close deletes what is parented to it: so the dialogs end first, innermost
// first, each loop unwinding before the next step, and the close runs only from the main loop itself.
void quitStep() {
  if (closeBegun.load()) return;
  refuseModalDialogs();
  if (endInnermostModalDialog()) return;
  wxEventLoopBase* mainLoop = wxTheApp != nullptr ? wxTheApp->GetMainLoop() : nullptr;
  // Still starting (the first start's language chooser, which ends the start when declined, or the engine
  // start): the start runs on, and the close follows once the main loop runs.
  if (mainLoop == nullptr || wxEventLoopBase::GetActive() != mainLoop) return;
  closeBegun.store(true);
  if (ZRMainFrame* frame = GetApplicationMainWindow()) {
    if (!frame->isClosing()) frame->Close(true);
    return;
  }
  wxTheApp->ExitMainLoop();
}

}  // namespace

void installQuitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    setThreadName("quitSignals");
    int asked = 0;
    std::chrono::steady_clock::time_point askedAt;
    for (;;) {
      // Once asked, the main thread is stepped every kStepMs until the close has begun.
      const timespec step{0, kStepMs * 1000000L};
      const bool stepping = asked != 0 && !closeBegun.load();
      siginfo_t info{};
      const int number = stepping ? sigtimedwait(&signals, &info, &step) : sigwaitinfo(&signals, &info);
      if (number < 0) {
        if (errno != EAGAIN || !stepping) continue;
        if (std::chrono::steady_clock::now() - askedAt > kCloseMustBeginWithin) {
          ZRLOG("error: the close did not begin within %d s of signal %d; ending at once",
                static_cast<int>(kCloseMustBeginWithin.count()), asked);
          _exit(128 + asked);
        }
        if (wxTheApp != nullptr) wxTheApp->CallAfter([] { quitStep(); });
        continue;
      }
      logSender(number, info);
      // A second request means the user does not want to wait for the shut-down: files are replaced
      // whole, so ending now loses only what the saves had not yet written.
      if (asked != 0) {
        ZRLOG("signal %d again: ending at once", number);
        _exit(128 + number);
      }
      ZRLOG("signal %d: closing the main window", number);
      // Before the toolkit runs (or after it) there is no loop to post to: end at once, nothing is loaded.
      if (wxTheApp == nullptr) _exit(128 + number);
      asked = number;
      askedAt = std::chrono::steady_clock::now();
      wxTheApp->CallAfter([] { quitStep(); });
    }
  }).detach();
}
