/*
 * Runs the automix fade and the per-tick beat displays. The start paths (next, to left, to right,
 * and the end-of-track check) derive a step from the last tick time and the fade setting, then
 * store a whole fade under `fadeLock`. `processAutoMix`, once per GUI tick, updates the beat
 * indicators and the always-in-sync corrections. It then advances the fade, writes the crossfader,
 * and keeps the incoming deck playing. On arrival it can reset the incoming deck's pitch, and it
 * loads the next track into the outgoing deck. The crossfader is read from the skin control, with
 * the mixer as fallback.
 */
#include "actions_dj/automix_actions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_support.h"
#include "actions_dj/controller_notify.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/master_deck.h"
#include "actions_dj/player_actions.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/zr_engine_rate.h"
#include "database/zr_list.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"

// Used as the tick time until the GUI tick stores its first measured value.
std::atomic<float> lastUpdatingGUICallback_dt{0.025f};

namespace {

constexpr float kCrossfaderMax = 127.0f;
constexpr float kMinTickSeconds = 0.001f;
constexpr int kDefaultFadeTenths = 60;
// The track-limit setting counts in these 30 s units: for example, a limit of 4 allows 120 s of
// play after the mix-in cue.
constexpr long long kLimitUnitFrames = 30LL * kEngineFrameRate;  // 30 s
// Frames counted for each tenth of a second of fade time. For example, 60 tenths give 264600
// frames.
constexpr long long kFramesPerFadeTenth = 4410;

std::mutex fadeLock;
ZRAutomixFade fade;                          // under fadeLock
// Smoothed phase differences: each deck against the leading deck, and A against B. Each tick mixes
// in a quarter of the new value and keeps three quarters of the old one.
float currentDiff[2] = {0, 0}, theDiff = 0;  // render thread only

// The skin's crossfader wins. The mixer's position is used only when the skin lacks the control,
// because `getPos` then answers the fallback.
int crossfaderPosition() {
  const int fallback = theEngine().mixer != nullptr ? theEngine().mixer->GetCrossfaderPosition() : 0;
  return actionControls().getPos(ACT_crossfader, -1, fallback);
}

bool holdsTrack(CSoundSource* d) {
  return d != nullptr && d->GetLength() > 0;
}

// The settings and the control are read before the lock is taken. The whole fade is then replaced
// at once, so a fade started during another one restarts from the crossfader's present position.
void startFade(bool toB) {
  const float dt = lastUpdatingGUICallback_dt.load();
  const float step = automixStep(dt, settingInt(settings::AutoMixFadeTime));
  const float pos = static_cast<float>(crossfaderPosition());
  std::lock_guard guard(fadeLock);
  fade = ZRAutomixFade{true, toB, pos, step};
}

// Loads the automix list's next track into deck when it holds none, then fades toward it. A deck whose
// load is pending shows no length yet, but holds its coming track: it takes nothing from the list.
void fadeToward(int deck) {
  CSoundSource* d = deckAt(deck);
  if (d != nullptr && d->GetLength() < 1 && !d->isLoadPending()) FDeck_LoadNext(0, 0, deck);
  startFade(deck == 1);
}

// Wraps a phase difference into -0.5..0.5 so it goes the short way around the beat. For example,
// 0.9 - 0.1 = 0.8 becomes -0.2.
float wrapHalf(float d) {
  if (d > 0.5f) return d - 1.0f;
  if (d < -0.5f) return d + 1.0f;
  return d;
}

struct BeatState {
  float phase = 0;
  int beat = -1;
  bool playing = false;
};

// A missing deck answers phase 0, beat -1, not playing.
BeatState beatOf(int deck) {
  BeatState s;
  CSoundSource* d = deckAt(deck);
  if (d == nullptr) return s;
  int position = 0, beatLength = 0;
  d->GetNearestBeatsInfo(position, beatLength, s.phase, s.beat);
  s.playing = d->GetLength() > 0 && d->IsPlaying();
  return s;
}

}  // namespace

ZRAutomixFade automixFade() {
  std::lock_guard guard(fadeLock);
  return fade;
}

void resetAutomix() {
  {
    std::lock_guard guard(fadeLock);
    fade = ZRAutomixFade{};
  }
  currentDiff[0] = currentDiff[1] = theDiff = 0;
}

// For example, with dt 0.025 s and 60 tenths: 0.025 x 1000 x 127 / 6000 = 0.529 units per tick, so
// about 240 ticks, or 6 s, cover the full 127 units. A fade time of 0 or less gives 127, which
// ends the fade in one tick.
float automixStep(float dt, int fadeTenths) {
  if (fadeTenths <= 0) return kCrossfaderMax;
  const float tick = std::max(dt, kMinTickSeconds);
  const float step = tick * 1000.0f * kCrossfaderMax / (static_cast<float>(fadeTenths) * 100.0f);
  // The floor of 1e-3 keeps the step positive, so the position always moves.
  return std::clamp(step, 1e-3f, kCrossfaderMax);
}

bool automixDeckEnds(long long length, long long position, long long mixIn, long long mixOut, int fadeTenths,
                     int limitUnits) {
  if (mixIn < 0) mixIn = 0;
  // An unset mix-out cue is the end of the track, not its start.
  if (mixOut <= 0 || mixOut >= length) mixOut = length - 1;
  const long long fadeFrames = std::max(fadeTenths, 0) * kFramesPerFadeTenth;
  // The fade starts when the frames left are fewer than the fade frames plus the tail after
  // mix-out. For example, with length 10000000, mix-out 9000000 and 60 tenths, this is true once
  // the position passes 8735400. An empty deck (length 0) always counts as ending.
  if (length - position < fadeFrames + (length - mixOut)) return true;
  const long long limit = static_cast<long long>(limitUnits) * kLimitUnitFrames;
  // A limit of 0 or less turns the length limit off.
  return limit > 0 && position - mixIn > limit;
}

void FAutoMixSwitch(int value, int, int, ZRDrawNode*) {
  setSettingInt(settings::AutoMixOn, value);
}

void FAutoMixNext(int, int, int, ZRDrawNode*) {
  // A crossfader below 64 means the A side is heard, so the fade goes to deck 1; otherwise it goes
  // to deck 0.
  fadeToward(crossfaderPosition() < 64 ? 1 : 0);
}

void FAutoDjToLeft(int, int, int, ZRDrawNode*) {
  // Positions 0 to 2 already count as fully left, so no fade starts.
  if (crossfaderPosition() < 3) return;
  fadeToward(0);
}

void FAutoDjToRight(int, int, int, ZRDrawNode*) {
  if (crossfaderPosition() > 124) return;
  fadeToward(1);
}

// Only the running flag is cleared, so the crossfader stays at the last position the fade wrote.
void FCrossFaderTrack(int, int, int, ZRDrawNode*) {
  std::lock_guard guard(fadeLock);
  fade.mixing = false;
}

void automixCheckDeckEnd(int deck) {
  if (!isPlayerDeck(deck) || !settingOn(settings::AutoMixOn) || automixFade().mixing) return;
  // The heard side is taken from the crossfader's midpoint. Only that deck's end can start a fade,
  // never the silent deck's.
  const int audible = crossfaderPosition() < 64 ? 0 : 1;
  CSoundSource* d = deckAt(deck);
  if (deck != audible || d == nullptr) return;
  // With nothing anywhere (both decks empty, the list empty) each empty deck would count as ending the
  // moment it is heard, and the crossfader would sweep from side to side for ever. A deck with a track
  // still fades out toward an empty one.
  ZRList* list = automixList();
  if (!holdsTrack(d) && !holdsTrack(deckAt(1 - deck)) && (list == nullptr || list->getCount() <= 0)) return;
  const long long length = d->GetLength();
  const long long position = length > 0 ? d->GetCurrentPos() : 0;
  long long mixIn = 0, mixOut = length - 1;
  if (settingOn(settings::UseAutoCueing)) {
    mixIn = d->GetMixInCue();
    mixOut = d->GetMixOutCue();
  }
  const int fadeTenths = settingInt(settings::AutoMixFadeTime);
  // A negative length is treated as 0, which counts as ending.
  if (!automixDeckEnds(std::max(length, 0LL), position, mixIn, mixOut, fadeTenths,
                       settingInt(settings::AutoMixLimitTrack))) {
    return;
  }
  // `FAutoMixNext` picks the side opposite the heard one from the same crossfader test, so the
  // fade goes away from this deck.
  FAutoMixNext(0, 0, deck, nullptr);
}

void processAutoMix() {
  CSoundSource* a = deckAt(0);
  CSoundSource* b = deckAt(1);
  if (a == nullptr || b == nullptr) return;
  ZRActionControls& controls = actionControls();

  // Both decks are read once per tick, so the indicators, the notifications and the differences
  // below all use the same values.
  const BeatState beats[2] = {beatOf(0), beatOf(1)};
  for (int deck = 0; deck < 2; deck++) {
    controls.setIndicator(ACT_deck_beatpos, deck, static_cast<float>(beats[deck].beat));
    // Controllers get the beat counted from 1, so a beat of -1 (none) is sent as 0.
    notifyControllers("beatPos", deck, beats[deck].beat + 1);
    // "On beat" means a playing deck whose phase is in the first quarter of a beat or the last
    // tenth.
    const bool onBeat = beats[deck].playing && (beats[deck].phase < 0.25f || beats[deck].phase > 0.9f);
    notifyControllers("onbeat", deck, onBeat ? 1 : 0);
  }

  const int master = getMasterDeckIndex(-1);
  const bool automixOn = settingOn(settings::AutoMixOn);
  for (int deck = 0; deck < 2; deck++) {
    const float d = wrapHalf(beats[master].phase - beats[deck].phase);
    currentDiff[deck] = 0.25f * d + 0.75f * currentDiff[deck];
    CSoundSource* source = deckAt(deck);
    if (deckPlaysFreely(source)) {
      controls.setIndicator(ACT_deck_beatdiff, deck, 2.0f * currentDiff[deck]);
      // The correction applies only to a deck that is not the leading deck, is set to
      // always-in-sync, and drifts by more than 0.02 of a beat, and only while automix is off.
      if (std::fabs(currentDiff[deck]) > 0.02f && source->getIsAlwaysInSync() && !automixOn &&
          deck != master) {
        syncDeckTo(deck, master, true);
      }
    } else {
      controls.setIndicator(ACT_deck_beatdiff, deck, 0.0f);
    }
  }
  theDiff = 0.25f * wrapHalf(beats[0].phase - beats[1].phase) + 0.75f * theDiff;
  int c = 0;
  const auto playsUnscratched = [](CSoundSource* d) {
    return d->GetLength() > 0 && d->IsPlaying() && !d->IsScratching();
  };
  if (playsUnscratched(a) && playsUnscratched(b)) {
    controls.setIndicator(ACT_beatdiff, -1, 2.0f * theDiff);
    // For example, a `theDiff` of 0.05 gives c = -5, which passes the sync threshold of 4 below.
    c = static_cast<int>(std::lround(-100.0f * theDiff));
  } else {
    controls.setIndicator(ACT_beatdiff, -1, 0.0f);
  }

  const int p0 = crossfaderPosition();
  ZRAutomixFade now;
  bool ended = false;
  {
    std::lock_guard guard(fadeLock);
    // With no fade running, the tick ends here, after the beat displays have been updated.
    if (!fade.mixing) return;
    fade.pos += fade.toB ? fade.step : -fade.step;
    // The fade ends when the position is within one step of the target and snaps to 0 or 127. For
    // example, a step of 0.529 toward B ends at 126.47 or above.
    if (fade.toB ? fade.pos >= kCrossfaderMax - fade.step : fade.pos <= fade.step) {
      fade.pos = fade.toB ? kCrossfaderMax : 0.0f;
      fade.mixing = false;
      ended = true;
    }
    // The fade is copied so the control writes and deck calls below run outside the lock.
    now = fade;
  }
  const int incoming = now.toB ? 1 : 0, outgoing = 1 - incoming;
  // Written without notify, so under the controls' rules only the slider's change slot runs, not
  // its track slot.
  controls.setPos(ACT_crossfader, -1, static_cast<int>(std::lround(now.pos)), false);
  if (!ended) {
    CSoundSource* in = deckAt(incoming);
    // The incoming deck is not null here, because both decks were checked at the top.
    if (!in->IsPlaying()) in->PlayPause(1);
    // "Early" means the crossfader has not yet left the first third of its path, 41 of 127 from
    // the starting side.
    const bool early = now.toB ? p0 <= 41 : p0 >= 85;
    if (settingOn(settings::BeatMatchingWhenAutoMix) && early && std::abs(c) >= 4)
      syncDeckTo(incoming, outgoing, true);
    return;
  }
  // The pitch is reset only when both the slow pitch reset and the after-automix reset are on.
  if (settingOn(settings::UseSlowPitchReset) && settingOn(settings::ResetPitchAfterAutoMix)) {
    FDeck_ResetPitch(0, -1, incoming, nullptr);
  }
  // The deck that just went silent is loaded with the next track.
  FDeck_LoadNext(0, 0, outgoing);
}
