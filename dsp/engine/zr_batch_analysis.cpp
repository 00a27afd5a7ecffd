/*
 * Runs background track analysis on worker threads that share one queue. addFile counts the file
 * as pending, queues it and wakes every worker. Each worker's work drains the queue until it is
 * empty or the object is stopping, and lowers the pending count once each file is stored. The
 * destructor raises stopping before it releases the threads, and the loop checks that flag before
 * taking each file.
 */
#include "dsp/engine/zr_batch_analysis.h"

#include <algorithm>

#include "common/zr_thread.h"
#include "dsp/engine/zr_batch_audio_detection.h"
#include "platform/thread_platform.h"

namespace {

constexpr int kIntervalMs = 340;

}  // namespace

ZRBatchAnalysis::ZRBatchAnalysis(const ZRString& stripes, bool firstGen, bool steady, int count)
    : stripesFolder(stripes), firstGeneration(firstGen), steadyMode(steady) {
  // For example, 8 online cores give 7 workers, and a single core still gives 1.
  if (count <= 0) count = std::max(1, platformOnlineCpuCount() - 1);
  for (int i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->owner = this;
    worker->thread = std::make_unique<ZRThread>(
        [](void* data) {
          Worker* w = static_cast<Worker*>(data);
          return w->owner->work(*w);
        },
        worker.get(), 0, kIntervalMs, "analyze",
        // At rest once every file added is stored (the count holds those being analysed too, so an idle
        // worker may look a few times more while the others finish).
        [this] { return pending.load(std::memory_order_acquire) == 0; });
    workers.push_back(std::move(worker));
  }
}

ZRBatchAnalysis::~ZRBatchAnalysis() {
  stopping.store(true, std::memory_order_release);
  for (std::unique_ptr<Worker>& w : workers) w->thread.reset();
}

void ZRBatchAnalysis::addFile(const ZRString& path) {
  pending.fetch_add(1, std::memory_order_acq_rel);
  queue.enqueue(path);
  for (std::unique_ptr<Worker>& w : workers) w->thread->wakeUpNow();
}

bool ZRBatchAnalysis::work(Worker& worker) {
  // The analyser and the background priority are set up on the worker's own thread, at its first
  // run, and kept for later runs.
  if (!worker.analyser) {
    platformMakeCurrentThreadBackground();
    worker.analyser = std::make_unique<ZRBatchAudioDetection>(stripesFolder, firstGeneration, steadyMode);
  }
  ZRString path;
  while (!stopping.load(std::memory_order_acquire) && queue.try_dequeue(path)) {
    worker.analyser->analyzeFileAndUpdateDatabase(path, 0);
    pending.fetch_sub(1, std::memory_order_acq_rel);
  }
  return true;
}
