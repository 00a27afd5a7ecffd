/*
 * Carries out the record actions its header declares. FRecording either stops the sound output's
 * recorder or opens the save box, whose callback startRecordingTo starts recording to the path
 * that recordingPathForType builds from the chosen file and type. showRecording sets both record
 * switches together after each start, refusal or stop.
 */
#include "actions_dj/recording_action.h"

#include <cctype>
#include <ctime>
#include <string>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "actions_dj/zr_engine.h"
#include "codecs/zr_audio_recorder.h"
#include "common/action_ids.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "soundio/zr_audio_multi_output.h"

namespace {

// Label and pattern pairs split by '|', in the order of ZRRecordingFileType.
const char kRecordingWildcard[] = "Apple AIFF (*.aif)|*.aif|WAV (*.wav)|*.wav|MP3 (*.mp3)|*.mp3";

void showRecording(bool on) {
  ZRActionControls& controls = actionControls();
  controls.setSwitched(ACT_recording, -1, on, false);
  controls.setSwitched(ACT_recording_audio, -1, on, false);
}

void startRecordingTo(const ZRString& chosen, int type) {
  // An empty choice or a missing output puts both switches back off.
  if (chosen.empty() || theEngine().audioOutput == nullptr) {
    showRecording(false);
    return;
  }
  const std::string path = recordingPathForType(chosen, type).utf8();
  const bool started = theEngine().audioOutput->startRecording(path.c_str());
  if (!started) ZRLOG("recording not started: %s", path.c_str());
  showRecording(started);
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

ZRString recordingFolder;

ZRString recordingPathForType(const ZRString& path, int type) {
  const std::string text = path.utf8();
  const std::string lower = lowerCase(text);
  if (type == kRecordingWav || type == kRecordingMp3) {
    const std::string ending = type == kRecordingWav ? ".wav" : ".mp3";
    // 'Mix.WAV' is kept as it is, and 'mix.wav.bak' becomes 'mix.wav.bak.wav'.
    return endsWith(lower, ending) ? path : ZRString(text + ending);
  }
  // Any '.aif' in the text passes, so 'set.aiff' is also kept as it is.
  if (lower.find(".aif") != std::string::npos || lower.find(".mp3") != std::string::npos) return path;
  return ZRString(text + ".aif");
}

ZRString recordingDefaultName() {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  // strftime returns 0 when the text does not fit, and the name is then 'Recording ' alone.
  if (strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local) == 0) stamp[0] = 0;
  return ZRString((std::string("Recording ") + stamp).c_str());
}

void FRecording(int value, int, int, ZRDrawNode* node) {
  if (theEngine().audioOutput == nullptr) return;
  // A call without a node follows the switch: when the switch is on it opens the save box, and
  // when it is off it stops the recording.
  if (node == nullptr) value = actionControls().getSwitched(ACT_recording_audio, -1) ? 1 : 0;
  if (value == 0) {
    theEngine().audioOutput->stopRecording();
    showRecording(false);
    return;
  }
  chooseSaveFile(languageText(txt_saverec_title), ZRString(kRecordingWildcard), recordingFolder,
                 recordingDefaultName(), startRecordingTo);
}

ZRString stopFailedRecording() {
  if (theEngine().audioOutput == nullptr || !theEngine().audioOutput->isRecordingFailed()) return ZRString();
  // The path is read before stopRecording, while the recorder still holds it.
  const ZRString path = theEngine().audioOutput->getRecorder()->getFilename();
  theEngine().audioOutput->stopRecording();
  showRecording(false);
  return path;
}

void FRecordingChooseType(int value, int, int, ZRDrawNode* node) {
  FRecording(value, 0, 0, node);
}
