/*
 * Refreshes the controller notification rows from engine state on each tick and reacts to the rows
 * once they are pushed. HandleControllerNotifications steps the shared blink counters and stores
 * the global rows (recording, random, list focus, the eight samplers) through notifyControllers.
 * It then stores each deck's rows and finally calls the installed pusher. MainNotification
 * receives a row by name and turns it into button mouse-over blocking and into the time captions
 * of the cue and loop labels. The blink counters blinkSlow, blinkFast and loopBlink are read by
 * the row builders, and resetNotificationBlinks puts them back to their starting values.
 */
#include "main_dj/controller_notifications_poll.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actions_dj/action_controls.h"
#include "actions_dj/control_switches.h"
#include "actions_dj/control_value.h"
#include "actions_dj/controller_notify.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_sampler_player.h"

namespace {

// Kept atomic because setControllerNotificationPusher may store it while the tick loads it. Null
// means no push happens.
std::atomic<ZRNotificationPusher> pusher{nullptr};

// Blink phases: a positive value means on, a negative value means off. Both start on.
int blinkSlow = 1, blinkFast = 1;
int loopBlink[2] = {0, 0};

// A positive count grows, a negative one falls; past its limit it turns over.
void stepBlink(int& count, int onLimit, int offLimit) {
  // Trace with limits (7, 8) starting at 1: the count steps through 2..7, then 8 passes onLimit
  // and becomes -1. It then falls through -2..-7, and -8 turns it back to 1. That gives 7 ticks on
  // and 7 ticks off. A count of 0 steps to -1.
  count += count > 0 ? 1 : -1;
  if (count > onLimit) count = -1;
  if (count <= -offLimit) count = 1;
}

void row(const char* name, int deck, int value, double number = 0.0) {
  notifyControllers(name, deck, value, number);
}

bool switched(int action, int deck) {
  return actionControls().getSwitched(action, deck);
}

// "%02d:%02d.%d" of frames at 44100 Hz; "-" below one frame.
void timeText(int frames, char* out, size_t size) {
  if (frames < 1) {
    std::snprintf(out, size, "-");
    return;
  }
  // One tenth of a second is 4410 frames here. For example, 2,690,100 frames gives 610 tenths,
  // which prints as "01:01.0". The minutes are not wrapped, so they only widen the field.
  const int tenths = static_cast<int>(frames / 4410LL);
  std::snprintf(out, size, "%02d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
}

// The number 1..max right after prefix (nothing else after it), else 0.
int numberAfter(const char* name, const char* prefix, int max) {
  const size_t n = std::strlen(prefix);
  // The first digit must be 1..9, so "looppos0" and "looppos01" give 0. strtol must then reach the
  // end of the name, so "looppos3x" gives 0, and "cuepos12" with max 10 also gives 0.
  if (std::strncmp(name, prefix, n) != 0 || name[n] < '1' || name[n] > '9') return 0;
  char* end = nullptr;
  const long v = std::strtol(name + n, &end, 10);
  return *end == 0 && v >= 1 && v <= max ? static_cast<int>(v) : 0;
}

void deckRows(int deck) {
  // The deck may be null. The switch and pitch rows come first because they do not need it;
  // everything after the null check does.
  CSoundSource* d = theEngine().decks[deck];
  row("keyLock", deck, switchControlOn(ACT_deck_key_lock, deck));
  row("pitchIs0", deck,
      actionControls().hasControl(ACT_deck_pitch, deck) && controlValue(ACT_deck_pitch, deck)->value() == 0);
  row("monitor", deck, switchControlOn(ACT_deck_monitor, deck));
  if (d == nullptr) return;
  const TLoopInfo loop = d->GetLoopInfo();
  row("loopSize", deck, d->GetLoopSizeIn64Divisions());
  row("looping", deck, loop.active);
  row("loopIn", deck, loop.inMarked);
  char name[16];
  for (int cue = 1; cue <= 16; cue++) {
    std::snprintf(name, sizeof name, "cuepos%d", cue);
    row(name, deck, d->getCuePos(cue - 1));
  }
  row("cueposin", deck, d->GetMixInCue());
  row("cueposout", deck, d->GetMixOutCue());
  for (int slot = 1; slot <= 8; slot++) {
    std::snprintf(name, sizeof name, "looppos%d", slot);
    // An empty slot reads negative and is sent as 0, which MainNotification treats as an emptied
    // slot.
    row(name, deck, std::max(0, d->GetLoopNoStart(slot - 1)));
  }
  const bool loaded = d->GetLength() > 0;
  // Lit while a loaded track plays; blinking with the slow phase while loaded but stopped; dark
  // with no track.
  row("play", deck, d->IsPlaying() && loaded ? 1 : loaded && blinkSlow > 0 ? 1 : 0);
  const int cue = d->getCuePos(-1);
  // The deck counts as standing on its cue only while stopped and within 441 frames of the cue
  // point.
  const bool onCue = !d->IsPlaying() && std::abs(d->GetCurrentPos() - cue) <= 441;
  // Otherwise the cue row blinks with the slow phase while a cue point can be set now.
  row("cue", deck, onCue ? 1 : d->GetCanSetCuePointNow() && blinkSlow > 0 ? 1 : 0);
  int blink = 0;
  // An active loop gives a steady light and clears its counter. A marked loop-in blinks on its own
  // phase, starting on, 3 ticks on and 3 ticks off. Neither case gives off with a cleared counter.
  if (loop.active) {
    loopBlink[deck] = 0;
    blink = 1;
  } else if (loop.inMarked) {
    if (loopBlink[deck] == 0) loopBlink[deck] = 1;
    stepBlink(loopBlink[deck], 3, 4);
    blink = loopBlink[deck] > 0;
  } else {
    loopBlink[deck] = 0;
  }
  row("loopBlink", deck, blink);
}

}  // namespace

void setControllerNotificationPusher(ZRNotificationPusher p) {
  pusher.store(p);
}

int notificationBlinkSlow() {
  return blinkSlow;
}
int notificationBlinkFast() {
  return blinkFast;
}
void resetNotificationBlinks() {
  blinkSlow = blinkFast = 1;
  loopBlink[0] = loopBlink[1] = 0;
}

void HandleControllerNotifications() {
  stepBlink(blinkSlow, 7, 8);
  stepBlink(blinkFast, 3, 4);
  ZRActionControls& controls = actionControls();
  row("recording", -1, switched(ACT_recording, -1));
  row("random", -1, switched(ACT_random, -1));
  int lbMode = 0;
  if (controls.hasFocus(ACT_sidelist, -1)) lbMode = 2;
  // Browser focus is checked second, so it wins when both lists report focus.
  if (controls.hasFocus(ACT_browser, -1)) lbMode = 1;
  row("lbMode", -1, lbMode);
  char name[24];
  for (int n = 1; n <= 8; n++) {
    ZRSamplerPlayer* sampler = ZRSamplerPlayer::samplers[n - 1].load();
    const bool loaded = sampler != nullptr && sampler->IsOpen();
    const bool playing = loaded && sampler->GetPlaying() != 0;
    std::snprintf(name, sizeof name, "sampler%d", n);
    row(name, -1, loaded, playing ? 1.0 : 0.0);
    std::snprintf(name, sizeof name, "samplerBlink%d", n);
    // 0 for an empty slot, steady 1 for a loaded slot that is idle, and the fast blink while it
    // plays.
    row(name, -1, !loaded ? 0 : !playing ? 1 : blinkFast > 0);
  }
  for (int deck = 0; deck < 2; deck++) deckRows(deck);
  // The push comes after every row of this tick is stored, so it carries the whole tick.
  if (ZRNotificationPusher p = pusher.load()) p();
}

void MainNotification(const char* name, int deck, int value, double number, const char* /*text*/) {
  if (name == nullptr) return;
  ZRActionControls& controls = actionControls();
  const struct {
    const char* name;
    int action;
  } lit[] = {{"play", ACT_deck_play_pause}, {"cue", ACT_deck_cue}, {"pitchIs0", ACT_deck_reset_pitch}};
  for (const auto& l : lit) {
    if (std::strcmp(name, l.name) == 0) {
      // For these three rows, the row's value sets the mouse-over blocking of the matching button
      // for the deck, and nothing else is done.
      controls.setMouseOverBlocked(l.action, deck, value != 0);
      return;
    }
  }
  char text[32];
  // Slots 1..8 only. Other names with this prefix fall through to the later tests.
  if (const int slot = numberAfter(name, "looppos", 8)) {
    if (deck < 0 || deck > 1) return;
    // The row is 0 for an empty slot: an emptied slot goes dark and its label back to "-" (a loop saved
    // at the very first frame reads the same).
    const bool holds = value > 0;
    if (holds) timeText(value, text, sizeof text);
    // Slot n uses the nth action id counted from ACT_deck_loop1_label, and likewise from
    // ACT_deck_loop1, so those ids are used as consecutive.
    controls.setCaption(ACT_deck_loop1_label + slot - 1, deck, holds ? ZRString(text) : ZRString("-"));
    controls.setMouseOverBlocked(ACT_deck_loop1 + slot - 1, deck, holds);
    return;
  }
  if (std::strncmp(name, "cuepos", 6) == 0) {
    if (deck < 0 || deck > 1) return;
    int label = 0;
    if (std::strcmp(name, "cueposin") == 0) label = ACT_deck_cue_in_label;
    if (std::strcmp(name, "cueposout") == 0) label = ACT_deck_cue_out_label;
    // Numbered cues are accepted up to 10 only. The poll sends cuepos11..cuepos16, which end here
    // with label 0 and change nothing.
    if (const int cue = numberAfter(name, "cuepos", 10)) label = ACT_deck_cue1_label + cue - 1;
    if (label == 0) return;
    // A value below 1 shows as "-".
    timeText(value, text, sizeof text);
    controls.setCaption(label, deck, ZRString(text));
    return;
  }
  if (const int slot = numberAfter(name, "sampler", 8)) {
    // The sampler row's number carries the playing flag (1.0 or 0.0), so the button is blocked
    // while the sample plays, not merely while it is loaded.
    controls.setMouseOverBlocked(ACT_sampler1_play + slot - 1, -1, number > 0);
  }
}
