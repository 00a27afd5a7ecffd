#pragma once
// ZRRenderWake: how the render loop, resting between far-apart passes while nothing on screen moves, learns
// that something may have changed (input reached the window, a MIDI message or a task for the GUI tick
// was queued, the window was exposed or resized) and should be drawn at the next pass rather than a few
// passes later. One process-wide instance, renderLoopWake().
//
// Threads: nudge from any thread, the audio and MIDI threads included: it neither allocates nor blocks
// (an atomic flag and at most one semaphore post). waitUntil and take on the render thread only.

#include <semaphore.h>

#include <atomic>
#include <chrono>

class ZRRenderWake {
 public:
  ZRRenderWake();
  ~ZRRenderWake();
  ZRRenderWake(const ZRRenderWake&) = delete;
  ZRRenderWake& operator=(const ZRRenderWake&) = delete;

  // Something may have changed: a wait in progress ends, or the next one returns at once.
  void nudge();
  // Sleeps until the deadline (steady clock) or a nudge; true when a nudge ended it (or one was pending),
  // which it takes.
  bool waitUntil(std::chrono::steady_clock::time_point deadline);
  // Takes a pending nudge without waiting: whether there was one.
  bool take();

 private:
  std::atomic<bool> pending_{false};
  sem_t semaphore_;
};

// The render loop's wake-up, shared by whatever may change what the window shows.
ZRRenderWake& renderLoopWake();
