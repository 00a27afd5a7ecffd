/*
 * Producers on MIDI threads push records into one process-wide lock-free queue, evicting the
 * oldest record once the queue holds kMidiQueueCapacity or more, and then wake the render loop.
 * The render thread's drain first logs any drops since the last drain. It then dispatches each
 * record: a setup change reloads the controllers, and a controller-less message goes to the
 * shortcut handler. Finally it runs the controllers' own queue and returns the total handled.
 */
#include "main_dj/zr_midi_queue.h"

#include <atomic>

#include "common/zr_lock_free_queue.h"
#include "common/zr_logging.h"
#include "common/zr_render_wake.h"
#include "controllers/zr_hardware_controller.h"
#include "main_dj/zr_midi_shortcuts.h"

namespace {

ZRLockFreeQueue<TMIDIQueueMessage>& midiQueue() {
  // Allocated once and never deleted, so the queue stays usable during static destruction while
  // other threads may still push.
  static auto* queue = new ZRLockFreeQueue<TMIDIQueueMessage>();
  return *queue;
}

// drops counts evicted records; dropsReported is the part of that total already logged, so each
// drain logs only the new ones.
std::atomic<uint64_t> drops{0};
std::atomic<uint64_t> dropsReported{0};

}  // namespace

bool PutMidiData(void* controller, int kind, int status, int channel, int number, int value, int extra) {
  ZRLockFreeQueue<TMIDIQueueMessage>& queue = midiQueue();
  // size_approx makes the bound soft, because concurrent producers may both pass this test; a
  // failed dequeue (the consumer emptied it first) counts no drop.
  if (queue.size_approx() >= static_cast<size_t>(kMidiQueueCapacity)) {
    TMIDIQueueMessage oldest;
    if (queue.try_dequeue(oldest)) drops.fetch_add(1, std::memory_order_relaxed);
  }
  const bool queued = queue.enqueue({controller, kind, status, channel, number, value, extra, -1});
  // The render thread drains the queue at its next pass: a resting loop takes that pass at once.
  renderLoopWake().nudge();
  return queued;
}

int MIDIProcessRequestCallback() {
  const uint64_t dropped = drops.load(std::memory_order_relaxed);
  // exchange stores the current total and returns the last logged one: with dropped 7 and reported
  // 4, the warning says 3.
  const uint64_t reported = dropsReported.exchange(dropped);
  if (dropped != reported) {
    ZRLOG("warning: %llu MIDI messages dropped (the queue was full)",
          static_cast<unsigned long long>(dropped - reported));
  }
  int count = 0;
  TMIDIQueueMessage message;
  while (takeQueuedMidiMessage(message)) {
    ++count;
    // A record that carries a controller is taken and counted here but not dispatched.
    if (message.kind == kMidiKindSetupChanged) {
      requestControllersReload();
    } else if (message.controller == nullptr) {
      GUISynched_MIDICallback(nullptr, message.status, message.channel, message.number, message.value,
                              message.extra);
    }
  }
  // The controllers' own queue: their inputs, and the learned shortcuts of inputs without a script.
  count += processControllerMidiQueue();
  return count;
}

bool takeQueuedMidiMessage(TMIDIQueueMessage& message) {
  return midiQueue().try_dequeue(message);
}

uint64_t getMidiQueueDrops() {
  return drops.load(std::memory_order_relaxed);
}

void clearMidiQueue() {
  midiQueue().clear();
}
