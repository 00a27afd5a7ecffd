/*
 * Hands work from other threads to the main thread. postMainThreadMessage sends a number through
 * the main frame, and asyncInMainThreadFunctionCallback later switches on that number on the main
 * thread. Two messages carry state beside the number: a skin name kept in a mutex-guarded buffer
 * between requestSkinChange and takeRequestedSkinChange, and an atomic flag that lets the
 * recording-failure message be posted only once until the main thread handles it.
 * utilFunc_PressButton turns a value into controller-style presses of an action's control.
 */
#include "main_dj/main_thread_messages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "actions_dj/action_controls.h"
#include "actions_dj/recording_action.h"
#include "actions_dj/skin/zr_library_dialog_actions.h"
#include "common/action_ids.h"
#include "common/zr_logging.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/bpm_editor_window.h"
#include "main_dj/shell_state.h"
#include "main_dj/shell_window.h"
#include "main_dj/startup_problems.h"
#include "main_dj/zr_catch_events_dialog.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"

namespace {

// Room for the name and its terminator, so a name keeps at most 1023 bytes.
constexpr int kSkinNameBytes = 1024;
std::mutex skinRequestLock;
char skinRequest[kSkinNameBytes] = {0};
// A separate flag, so an empty name still counts as a waiting request.
bool skinRequested = false;

}  // namespace

void postMainThreadMessage(int type) {
  // Without a main frame the message is dropped and nothing queues it for later.
  if (ZRMainFrame* frame = theShell().MainFrame) frame->callAsyncInMainThreadFunction(type);
}

namespace {
std::atomic<bool> recordingWriteErrorPosted{false};
}  // namespace

void postRecordingWriteError() {
  // exchange returns the old value, so only the caller that flips it from false to true posts.
  // Later callers post nothing until the handler stores false.
  if (!recordingWriteErrorPosted.exchange(true)) postMainThreadMessage(kAsyncRecordingFailed);
}

bool isRecordingWriteErrorPosted() {
  return recordingWriteErrorPosted.load();
}

void requestSkinChange(const char* skinName) {
  {
    std::lock_guard guard(skinRequestLock);
    // The length is bounded by 1023: a 2000-byte name copies 1023 bytes and the terminator goes at
    // index 1023. A null name becomes an empty one.
    const size_t n = skinName != nullptr ? strnlen(skinName, kSkinNameBytes - 1) : 0;
    std::memcpy(skinRequest, skinName != nullptr ? skinName : "", n);
    skinRequest[n] = 0;
    skinRequested = true;
  }
  // Posted after the guard's scope ends, with the name already stored. Several requests before
  // handling keep only the last name. The first message handled takes it, and the later messages
  // find nothing and stop.
  postMainThreadMessage(kAsyncSkinChange);
}

bool takeRequestedSkinChange(char* out, int size) {
  std::lock_guard guard(skinRequestLock);
  if (!skinRequested || out == nullptr || size <= 0) return false;
  // The copy is cut to size - 1: with size 8, "abcdefghij" comes out as "abcdefg".
  const size_t n = std::min(std::strlen(skinRequest), static_cast<size_t>(size - 1));
  std::memcpy(out, skinRequest, n);
  out[n] = 0;
  // Clearing marks the request as taken, so a second take returns false.
  skinRequest[0] = 0;
  skinRequested = false;
  return true;
}

void utilFunc_PressButton(int action, int deck, int value, bool state) {
  ZRActionControls& controls = actionControls();
  // -1 and -2 are markers; any other value goes out as the note-on value.
  if (value == -1) {
    controls.sendAsController(action, deck, 0x90, 127);
    controls.sendAsController(action, deck, 0x80, 0);
  } else if (value == -2) {
    controls.setSwitched(action, deck, state, true);
  } else {
    controls.sendAsController(action, deck, 0x90, value);
  }
}

void asyncInMainThreadFunctionCallback(int type, int /*kind*/) {
  switch (type) {
    case kAsyncTapTempo: {
      // With the tempo editor open a press (64 or more) taps it and a release does nothing; without it
      // the deck's BPM button is pressed, which opens the editor.
      const int deck = std::clamp(theShell().execute__callDj_DeckTapBpm_deck.load(), 0, 1);
      const int value = theShell().execute__callDj_DeckTapBpm_param.load();
      if (theShell().EditBPMWindow_dialog == nullptr) {
        utilFunc_PressButton(ACT_deck_edit_bpm, deck, value, false);
      } else if (value >= 64) {
        EditBPMWindow_Tap();
      }
      break;
    }
    case kAsyncAddDialog:
      // A modal dialog nobody answers would hold an in-process test's main thread for good; a test that
      // wants the dialog installs a modal runner, and the scripted runs of the program answer it.
      if (isRunningUnderTest() && !hasModalRunner()) {
        ZRLOG("start-up add dialog not shown under test");
        break;
      }
      FAddDialog(0, kAddDialogAtStartUp, -1, nullptr);
      break;
    case kAsyncRecordingToggle: {
      ZRActionControls& controls = actionControls();
      // Reads the recording button's state and sets the opposite, with true so its actions run.
      controls.setSwitched(ACT_recording_audio, -1, !controls.getSwitched(ACT_recording_audio, -1), true);
    } break;
    case kAsyncSkinChange: {
      char name[kSkinNameBytes];
      // Fails when an earlier message already took the name.
      if (!takeRequestedSkinChange(name, sizeof name)) break;
      if (auto change = theShell().skinChangeFunction.load()) change(name);
      break;
    }
    case kAsyncRecordingFailed: {
      // Cleared before the stop, so a later write error can post message 7 again.
      recordingWriteErrorPosted.store(false);
      const ZRString path = stopFailedRecording();
      // An empty path shows no message.
      if (!path.empty()) {
        tellUserAboutProblem(ZRString(("The recording was stopped: the file '" + path.utf8() +
                                       "' could not be written (is the disk full?). What was recorded "
                                       "before is kept in it.")
                                          .c_str()),
                             ZRString(), nullptr);
      }
      break;
    }
    default:
      ZRLOG("error: unknown async messsage");
      break;
  }
}
