/*
 * Loop actions for player decks: each checks that the deck and its size or slot parameter are
 * valid, then hands the work to the deck's CSoundSource. Sizes are counted in sixty-fourths, as
 * GetLoopSizeIn64Divisions reports them. After each fixed-size loop action, UpdateLoopButtonsState
 * lights the single size button that matches the active loop. A numbered loop slot's press saves
 * or recalls the loop and sets that slot's loopTimer to 0, and its release sets the timer to -1.
 */
#include "actions_dj/deck_loops.h"

#include "actions_dj/action_controls.h"
#include "actions_dj/action_support.h"
#include "actions_dj/deck_cues.h"
#include "common/action_ids.h"
#include "dsp/engine/sound_source.h"

namespace {

// The ten loop-size buttons are consecutive actions, each twice the size of the one before.
constexpr int kSizeButtons = 10;
// The first button's size. Ten doublings give 4, 8, 16, … 2048, so loopSizeButton(32) finds i = 3
// and returns ACT_deck_loop_sixteenth + 3. A size such as 3 or 4096 matches no button and gives
// -1.
constexpr int kSmallestSize = 4;
// Larger than the largest button (2048), so a valid size can make a loop that lights no button.
constexpr int kLargestParam = 4096;

bool validSize(int sixtyFourths) {
  return sixtyFourths >= 1 && sixtyFourths <= kLargestParam;
}
bool validSlot(int slot) {
  return slot >= 0 && slot < kLoopTimerSlots;
}

// The active loop's length in frames, 0 without one.
int activeLoopLength(CSoundSource& d) {
  const int size = d.GetCurrentLoopSize();
  // A negative size is treated as no loop, so the move and resize actions below do nothing.
  return size > 0 ? size : 0;
}

}  // namespace

int loopSizeButton(int sixtyFourths) {
  int size = kSmallestSize;
  for (int i = 0; i < kSizeButtons; i++, size *= 2) {
    if (size == sixtyFourths) return ACT_deck_loop_sixteenth + i;
  }
  return -1;
}

void UpdateLoopButtonsState(int deck) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  // -1 when no loop is active or its size has no button, which darkens every button.
  const int lit = d->GetLoopInfo().active ? loopSizeButton(d->GetLoopSizeIn64Divisions()) : -1;
  ZRActionControls& controls = actionControls();
  for (int i = 0; i < kSizeButtons; i++) {
    controls.setSwitched(ACT_deck_loop_sixteenth + i, deck, ACT_deck_loop_sixteenth + i == lit, false);
  }
}

void FDeck_LoopInEnd(int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->DoLoopInEnd();
}

void FDeck_LoopOut(int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ExitLoop(0);
}

void FDeck_LoopOutOrReloop(int, int, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  const TLoopInfo loop = d->GetLoopInfo();
  // A loop whose in point is only marked also counts as something to exit; ReLoop runs only when
  // there is neither.
  if (loop.active || loop.inMarked) {
    d->ExitLoop(0);
  } else {
    d->ReLoop();
  }
}

void FDeck_LoopReloop(int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ReLoop();
}

void FDeck_LoopLess(int, int, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  // Passes minus half the length, rounded down: 1000 frames gives -500. A length of 1 would give
  // 0, so it is skipped.
  if (const int length = activeLoopLength(*d); length > 1) d->ResizeLoop(-(length / 2));
}

void FDeck_LoopMore(int, int, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  // Passes the full length as the change, where FDeck_LoopLess passes minus half.
  if (const int length = activeLoopLength(*d); length > 0) d->ResizeLoop(length);
}

void FDeck_LoopPrev(int, int, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  // Shifts the loop back by its own length; FDeck_LoopNext shifts it forward by the same amount.
  if (const int length = activeLoopLength(*d); length > 0) d->MoveLoop(-length);
}

void FDeck_LoopNext(int, int, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  if (const int length = activeLoopLength(*d); length > 0) d->MoveLoop(length);
}

void FDeck_LoopHalfBeats(int, int param, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr || !validSize(param)) return;
  d->DoLoopFixed(param, true);
  UpdateLoopButtonsState(deck);
}

void FDeck_LoopHalfBeats_RightPress(int, int param, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr || !validSize(param)) return;
  d->DoInstantLoopFixed(param);
  UpdateLoopButtonsState(deck);
}

void FDeck_LoopHalfBeats_RightRelease(int, int param, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  // Checks the same size as the press, so a release carrying an invalid size leaves the instant
  // loop running.
  if (d == nullptr || !validSize(param)) return;
  d->ExitLoop(1);
  UpdateLoopButtonsState(deck);
}

void FDeck_LoopNo_Press(int, int slot, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr || !validSlot(slot)) return;
  d->SaveOrRecallLoopNo(slot);
  loopTimer[deck][slot].store(0);
}

void FDeck_LoopNo_Release(int, int slot, int deck, ZRDrawNode*) {
  // Needs only a player deck and a valid slot, not a deck source, so the timer is still reset
  // after the deck went away.
  if (isPlayerDeck(deck) && validSlot(slot)) loopTimer[deck][slot].store(-1);
}

void FDeck_LoopNo_RightPress(int, int slot, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d != nullptr && validSlot(slot)) d->SetLoopNo(slot, -1, -1);
}

void FDeck_LoopNo_RightRelease(int, int, int, ZRDrawNode*) {}

// Clearing a loop point is the same as the right press on its slot.
void FDeck_ClearLoopPoint_Click(int value, int slot, int deck, ZRDrawNode* node) {
  FDeck_LoopNo_RightPress(value, slot, deck, node);
}

void FDeck_LoopMode_Click(int value, int, int, ZRDrawNode*) {
  // Any nonzero value is stored as 1.
  setSettingInt(settings::UseSlipModeForLoops, value != 0 ? 1 : 0);
}
