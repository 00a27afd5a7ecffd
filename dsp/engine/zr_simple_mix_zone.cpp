/*
 * Runs two preview players through a two-channel mixer and lets the mixer's automix move the
 * crossfader between them. When a sweep starts, automixCallback asks nextFile for a path, loads it
 * on the incoming player and makes that player current. A separate fade level from 0 to 127 sets
 * both channel faders together: fadeAndPlayPause and mixNow choose a direction, and AutoMixUpdate
 * advances the level by elapsed time and pauses the zone when a fade-out reaches 0. Public methods
 * take a recursive mutex, so locked methods can call playPauseLocked and a callback that arrives
 * on a thread already holding the lock does not block. GetSamples reads the mixer without the
 * lock.
 */
#include "dsp/engine/zr_simple_mix_zone.h"

#include <algorithm>
#include <cmath>

#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "dsp/engine/zr_preview_player.h"

ZRSimpleMixZone::ZRSimpleMixZone(NextFileCallback callback, float mixDurationSeconds, bool autoMode,
                                 int zoneId, float fadeInSeconds, float fadeOutSeconds)
    : nextFile(callback),
      id(zoneId),
      mixDuration(mixDurationSeconds),
      mixer(new ZRMixer(kMixerFrames)),
      players{new ZRPreviewPlayer(0, true, false), new ZRPreviewPlayer(0, true, false)},
      fadeInSpeed(127.0f / std::max(0.01f, fadeInSeconds)),
      fadeOutSpeed(127.0f / std::max(0.01f, fadeOutSeconds)) {
  mixer->AddMixerChannel(players[0]);
  mixer->AddMixerChannel(players[1]);
  // With 128 positions, fader positions 0..127 match fadeLevel's range directly, so applyFaders
  // needs no scaling.
  mixer->SetFadersTotalPositions(128);
  mixer->SetCrossfaderTotalPositions(128);
  mixer->SetCrossfaderCurveStartPoint(50, false);
  // Channel 0 sits on the crossfader's low end and channel 1 on the high end, which is why
  // playPauseLocked parks the crossfader at 0 or 127 according to the current player.
  mixer->SetCrossfaderChannel(0, 0);
  mixer->SetCrossfaderChannel(1, 1);
  // Sets both faders from the starting fadeLevel before the mixer produces any audio.
  applyFaders();
  mixer->SetCrossfaderPosition(0);
  mixer->SetCuePFLMixPosition(63);
  mixer->AutoMixSetCallback(&ZRSimpleMixZone::automixCallback_SimpleMixZone,
                            &ZRSimpleMixZone::automixSyncCallback_SimpleMixZone, this);
  mixer->AutoMixEnableAutoMode(autoMode, mixDuration, false, -1.0f);
}

ZRSimpleMixZone::~ZRSimpleMixZone() {
  delete players[0];
  delete players[1];
  delete mixer;
}

void ZRSimpleMixZone::applyFaders() {
  // Rounds to the nearest step, so 63.5 becomes 64.
  const int position = static_cast<int>(std::lround(fadeLevel));
  mixer->SetFaderPosition(0, position);
  mixer->SetFaderPosition(1, position);
}

void ZRSimpleMixZone::playPause(int mode) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  playPauseLocked(mode);
}

void ZRSimpleMixZone::playPauseLocked(int mode) {
  // -1 toggles: a playing current player is paused (mode 0) and a stopped one is started (mode 1).
  if (mode == -1) mode = players[currentPlayer]->GetPlaying() ? 0 : 1;
  if (mode == 1) {
    players[currentPlayer]->SetPlaying(true);
    // A pause turns auto mode off, so starting again turns it back on to let sweeps continue.
    mixer->AutoMixEnableAutoMode(true, mixDuration, false, -1.0f);
    return;
  }
  mixer->AutoMixEnableAutoMode(false, mixDuration, false, -1.0f);
  mixer->AutoMixCancel();
  // Both players: a sweep stopped half-way would otherwise leave the outgoing file playing. The crossfader
  // goes to the current player's side, so a restart plays it alone and the next sweep starts from there.
  players[0]->SetPlaying(false);
  players[1]->SetPlaying(false);
  mixer->SetCrossfaderPosition(currentPlayer == 0 ? 0 : 127);
}

bool ZRSimpleMixZone::getPlaying() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return players[currentPlayer]->GetPlaying();
}

void ZRSimpleMixZone::mixNow() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  mixer->AutoMixNow(true);
  fadeDirection = 1;
  playPauseLocked(1);
}

void ZRSimpleMixZone::fadeAndPlayPause(bool on) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (on) {
    fadeDirection = 1;
    playPauseLocked(1);
  } else {
    fadeDirection = -1;
  }
}

void ZRSimpleMixZone::setMixDuration(float seconds) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  mixDuration = seconds;
  mixer->AutoMixSetDefaultMixTimeSeconds(seconds);
}

void ZRSimpleMixZone::AutoMixUpdate(float seconds) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  mixer->AutoMixUpdate(seconds);
  // Example: fading out at 63.5 steps per second with 0.01 s updates lowers the level by 0.635 per
  // call, so it falls from 127 to 0 in 200 calls.
  if (fadeDirection == -1) fadeLevel -= seconds * fadeOutSpeed;
  if (fadeDirection == 1) fadeLevel += seconds * fadeInSpeed;
  // Reaching 0 on a fade-out ends the fade and pauses both players, while reaching 127 on a
  // fade-in only ends the fade; the clamps keep the level inside 0..127 for applyFaders.
  if (fadeLevel <= 0.0f) {
    fadeLevel = 0.0f;
    if (fadeDirection == -1) {
      fadeDirection = 0;
      playPauseLocked(0);
    }
  } else if (fadeLevel >= 127.0f) {
    fadeLevel = 127.0f;
    if (fadeDirection == 1) fadeDirection = 0;
  }
  applyFaders();
}

double ZRSimpleMixZone::getPosPercent() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  ZRPreviewPlayer* p = players[currentPlayer];
  const int length = p->GetLength();
  // A length under 1 returns 0 rather than dividing by zero.
  return length >= 1 ? static_cast<double>(p->GetCurrentPos()) / length : 0.0;
}

void ZRSimpleMixZone::setPosPercent(double fraction) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  ZRPreviewPlayer* p = players[currentPlayer];
  const double target = fraction * p->GetLength();
  // A non-finite target, such as one from a NaN fraction, is ignored, and a negative one becomes
  // position 0.
  if (std::isfinite(target)) p->SetPosition1(static_cast<int>(std::lround(std::max(0.0, target))));
}

void ZRSimpleMixZone::automixCallback(int position, AutomixDirection direction, AutomixEvent event, bool) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  mixer->SetCrossfaderPosition(position);
  // The crossfader follows every automix report, but only the start event of a sweep loads a file.
  if (event != AutomixEventStarted || nextFile == nullptr) return;
  // A sweep upward brings channel 1 in and a sweep downward brings channel 0 in, matching the
  // crossfader ends set in the constructor.
  const int incoming = direction == AutomixDirectionUp ? 1 : 0;
  char path[kPathBytes];
  // An empty path is retried up to kNextFileAttempts times; if every attempt is empty, nothing is
  // loaded and currentPlayer stays as it was.
  for (int attempt = 0; attempt < kNextFileAttempts; ++attempt) {
    path[0] = '\0';
    float gainDb = 0.0f;
    double mixIn = 0.0, mixOut = -1.0;
    nextFile(path, &gainDb, &mixIn, &mixOut, this);
    // Forces termination in case the callback filled the whole buffer.
    path[kPathBytes - 1] = '\0';
    if (path[0] == '\0') continue;
    ZRPreviewPlayer* player = players[incoming];
    player->Close();
    // The incoming player is already closed at this point, so a failed open leaves it empty and
    // makes no further attempt.
    if (!player->OpenFileName(ZRString(path))) {
      ZRLOG("error - file '%s' not opened ok", path);
      return;
    }
    mixer->SetChannelGain(incoming, gainDb);
    player->SetMixInPoint(mixIn);
    player->SetMixOutPoint(mixOut);
    // A mix-in point starts the file there (in seconds, like the point itself).
    if (mixIn > 0.0 && std::isfinite(mixIn))
      player->SetPosition1(static_cast<int>(std::lround(mixIn * kEngineFrameRate)));
    // From here on, getPlaying and the position methods refer to the newly loaded file.
    currentPlayer = incoming;
    return;
  }
}

void ZRSimpleMixZone::automixCallback_SimpleMixZone(int position, AutomixDirection direction,
                                                    AutomixEvent event, bool, void* zone) {
  // zone is the this pointer registered in the constructor; a null context is ignored.
  if (zone != nullptr)
    static_cast<ZRSimpleMixZone*>(zone)->automixCallback(position, direction, event, false);
}

void ZRSimpleMixZone::automixSyncCallback_SimpleMixZone(int, int, bool, void*) {}

void ZRSimpleMixZone::GetSamples(float* buffer, int frames) {
  // buffer holds frames interleaved stereo pairs, and it is filled without taking the lock.
  mixer->GetOutputSignal(reinterpret_cast<float(*)[2]>(buffer), nullptr, frames);
}

void ZRSimpleMixZone::GetSamplesShort(short*, int) {}

void ZRSimpleMixZone::BeforeGetSamples(int) {}

int ZRSimpleMixZone::getCurrentPlayer() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return currentPlayer;
}

float ZRSimpleMixZone::getFadeLevel() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return fadeLevel;
}
