/*
 * Runs each deck's transport actions: most pass a button event straight to the deck's player when
 * deckAt finds one, and reverse and brake also tell the controllers. Rev and fwd fast search keep
 * two counters per player deck. A press sets its counter to 0 and a release sets it to -1. Each
 * FastSearchTick moves every held direction by a step that grows with its counter.
 */
#include "actions_dj/deck_transport.h"

#include <algorithm>
#include <atomic>

#include "actions_dj/action_support.h"
#include "actions_dj/controller_notify.h"
#include "common/zr_engine_rate.h"
#include "dsp/engine/sound_source.h"

namespace {

// The value is -1 while the button is up; otherwise it is a count that FastSearchTick grows while
// the button is held.
std::atomic<int> searchLeftDeck[2] = {-1, -1};
std::atomic<int> searchRightDeck[2] = {-1, -1};

// The deck's player when the deck exists.
template <class F>
void withDeck(int deck, F&& f) {
  if (CSoundSource* d = deckAt(deck)) f(*d);
}

// The count grows by one per tick up to 20, then by a tenth rounded down: 20, 22, 24, 26, 28, 30,
// 33, 36.
int nextCounter(int n) {
  return n < 20 ? n + 1 : n + n / 10;
}

}  // namespace

void FDeck_PlayPause(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.PlayPause(-1); });
}
void FDeck_PlayLive(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.PlayPause(-1); });
}
void FDeck_SetCue(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SetCueAtCurrentPos(); });
}
void FDeck_CueClick(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.CUEClick(); });
}
void FDeck_CueUnClick(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.CUEUnClick(); });
}
void FDeck_CuePlay(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.CUEplay(); });
}

void FDeck_ReversePlay(int value, int, int deck, ZRDrawNode*) {
  withDeck(deck, [&](CSoundSource& d) {
    // A nonzero value plays backwards and zero plays forwards.
    d.SetDirection(value ? -1 : 1);
    notifyControllers("reverse", deck, value);
  });
}

void FDeck_Brake(int value, int, int deck, ZRDrawNode*) {
  withDeck(deck, [&](CSoundSource& d) {
    d.SetBrake(value);
    notifyControllers("brake", deck, value);
  });
}

void FDeck_SkipBeat_Prev(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SkipBeatPrev(); });
}
void FDeck_SkipBeat_Next(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SkipBeatNext(); });
}
void FDeck_SkipBar_Prev(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SkipBarPrev(); });
}
void FDeck_SkipBar_Next(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SkipBarNext(); });
}

void FDeck_RevClick(int, int, int deck, ZRDrawNode*) {
  if (!isPlayerDeck(deck)) return;
  searchRightDeck[deck].store(-1);
  // A press restarts its own counter at 0 and ends a search in the other direction, so only one
  // direction runs.
  searchLeftDeck[deck].store(0);
}
void FDeck_RevUnClick(int, int, int deck, ZRDrawNode*) {
  if (isPlayerDeck(deck)) searchLeftDeck[deck].store(-1);
}
void FDeck_FwdClick(int, int, int deck, ZRDrawNode*) {
  if (!isPlayerDeck(deck)) return;
  searchLeftDeck[deck].store(-1);
  searchRightDeck[deck].store(0);
}
void FDeck_FwdUnClick(int, int, int deck, ZRDrawNode*) {
  if (isPlayerDeck(deck)) searchRightDeck[deck].store(-1);
}

void FDeck_SearchLeft_Click(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SearchLeft_Click(); });
}
void FDeck_SearchLeft_UnClick(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SearchLeft_UnClick(); });
}
void FDeck_SearchRight_Click(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SearchRight_Click(); });
}
void FDeck_SearchRight_UnClick(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.SearchRight_UnClick(); });
}

void FDeck_BackToTop(int, int, int deck, ZRDrawNode*) {
  withDeck(deck, [](CSoundSource& d) { d.BackToTop(); });
}

void FDeck_Pos(int value, int, int deck, ZRDrawNode*) {
  withDeck(deck, [&](CSoundSource& d) { d.SetPositionAsync(static_cast<double>(value) * 100.0); });
}

void OnProgressPress(int value, int, int deck, ZRDrawNode*) {
  // value counts thousandths of the track, so 500 jumps to the middle.
  withDeck(deck, [&](CSoundSource& d) { d.SetPositionAsync(d.GetLength() * (value / 1000.0)); });
}

void FastSearchTick(int deck) {
  CSoundSource* d = deckAt(deck);
  // The counters exist only for decks 0 and 1, which is why the player deck check is needed.
  if (d == nullptr || !isPlayerDeck(deck)) return;
  for (std::atomic<int>* counter : {&searchLeftDeck[deck], &searchRightDeck[deck]}) {
    int n = counter->load();
    if (n < 0) continue;
    // The step is the counter, held within 1..120, times kEngineFrameRate: a fresh press (0) moves
    // one unit of kEngineFrameRate, and a counter of 200 moves 120.
    const double step = std::min(std::max(n, 1), 120) * static_cast<double>(kEngineFrameRate);
    const double position = d->GetCurrentPos();
    const double length = d->GetLength();
    if (counter == &searchLeftDeck[deck]) {
      // Search stops at the track's start and end instead of passing them.
      d->SetPositionAsync(position - step >= 0 ? position - step : 0.0);
    } else {
      d->SetPositionAsync(position + step < length ? position + step : length);
    }
    // Only when the button is still held: a release between the read and here wins.
    counter->compare_exchange_strong(n, nextCounter(n));
  }
}

int fastSearchCounter(int deck, bool forward) {
  // Non-player decks read as -1, the same as a released button.
  if (!isPlayerDeck(deck)) return -1;
  return (forward ? searchRightDeck : searchLeftDeck)[deck].load();
}
