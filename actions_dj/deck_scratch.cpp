/*
 * Forwards scratch gestures from the pointer, the wheel and MIDI to the player deck's
 * CSoundSource; pointer gestures use y or x depending on the vertical flag. A "scratch" worker
 * thread runs scratch_thread_function, which advances both decks' scratch timers with
 * kScratchIdleTicks. The worker rests while scratch_thread_may_rest finds no deck scratching.
 * startScratchThread publishes the thread before it installs the hook that wakes it.
 * stopScratchThread removes the hook and clears the pointer before deleting the thread, so a later
 * hook call finds nothing to wake.
 */
#include "actions_dj/deck_scratch.h"

#include <atomic>

#include "actions_dj/action_support.h"
#include "common/zr_thread.h"
#include "dsp/engine/sound_source.h"

namespace {

// Ticks without a move after which a jog-wheel scratch lets go.
constexpr int kScratchIdleTicks = 7;
// The running "scratch" thread, woken by the decks' scratch-begun hook (a plain function, which reaches
// the thread through this).
std::atomic<ZRThread*> runningScratchThread{nullptr};

}  // namespace

void FDeck_JogWheel_Scratch_Mode(int, int, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  // Toggles only on a loaded, playing deck that is not in the middle of a scratch.
  if (d == nullptr || d->GetLength() <= 0 || !d->IsPlaying() || d->IsScratching()) return;
  d->ToggleJogScratchMode();
}

void FDeck_Scratch_Begin_Wheel(int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ScratchMouseBegin(-1, 1);
}

void FDeck_Scratch_End_Wheel(int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ScratchMouseEnd();
}

void FDeck_Scratch_Move_Wheel(int value, int, int, int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ScratchMouseMove(value);
}

void FDeck_Scratch_Begin(int vertical, int x, int y, int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ScratchMouseBegin(vertical != 0 ? y : x, 0);
}

void FDeck_Scratch_Move(int vertical, int x, int y, int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ScratchMouseMove(vertical != 0 ? y : x);
}

void FDeck_MIDI_Scratch(int value, int x, int y, int button, int param, int deck, ZRDrawNode* node) {
  // Reuses the wheel move, so value is read as frames, just as for a jog-wheel turn.
  FDeck_Scratch_Move_Wheel(value, x, y, button, param, deck, node);
}

void FDeck_Scratch_End(int, int, int deck, ZRDrawNode*) {
  if (CSoundSource* d = playerDeckAt(deck)) d->ScratchMouseEnd();
}

bool scratch_thread_function(void*) {
  for (int deck = 0; deck < 2; deck++) {
    if (CSoundSource* d = playerDeckAt(deck)) d->ScratchTimerUpdate(kScratchIdleTicks);
  }
  // Always true, so the worker keeps running.
  return true;
}

bool scratch_thread_may_rest() {
  for (int deck = 0; deck < 2; deck++) {
    // One deck that is scratching is enough to keep the thread awake.
    if (CSoundSource* d = playerDeckAt(deck); d != nullptr && d->IsScratching()) return false;
  }
  return true;
}

ZRThread* startScratchThread() {
  auto* thread = new ZRThread(scratch_thread_function, nullptr, 4, 25, "scratch", scratch_thread_may_rest);
  // The release store pairs with the hook's acquire load, so a woken thread is already fully
  // constructed.
  runningScratchThread.store(thread, std::memory_order_release);
  CDeckScratch::setScratchBegunHook([] {
    if (ZRThread* t = runningScratchThread.load(std::memory_order_acquire)) t->wakeUpNow();
  });
  return thread;
}

void stopScratchThread(ZRThread* thread) {
  // The hook goes first, so no new wake-up can reach the thread while it is being deleted.
  CDeckScratch::setScratchBegunHook(nullptr);
  runningScratchThread.store(nullptr, std::memory_order_release);
  delete thread;
}
