/*
 * Keeps decoded cover pictures by key and loads missing ones on a worker thread. A caller's
 * getArtworkOrSendRequest either copies a picture cached at exactly the asked size, under the
 * shared lock, or posts a load Message to the lock-free requests_ queue. Each worker pass moves
 * posted loads and cancels into pending_, and for each request runs getArtworkNow, which reads the
 * embedded tag picture or downloads it, decodes it, stores it and sends a TArtworkResult to the
 * request's reply queue. Failed covers wait before a retry, the wait doubling per failure, and
 * store evicts least recently used entries until the cached bytes fit the budget.
 * stopProcessingThread sets stopping_, waits for the worker's last pass, then joins it and empties
 * everything.
 */
#include "gui/zr_artwork_cache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "common/zr_logging.h"
#include "common/zr_texture.h"
#include "common/zr_web_address.h"
#include "gui/zr_image_raw_data.h"

namespace {

// Default download limits; setDownloadLimits replaces them. 16 MiB is 16,777,216 bytes.
constexpr int kTotalDownloadSeconds = 10;
constexpr size_t kMaxDownloadBytes = 16u * 1024 * 1024;
// The address buffer in loadPixels holds this many bytes plus one.
constexpr int kMaxAddressBytes = 4096;

unsigned char* copyOf(const unsigned char* pixels, size_t bytes) {
  // Returns null rather than throwing when allocation fails, so copyCached reports a miss and
  // store keeps nothing.
  unsigned char* out = new (std::nothrow) unsigned char[bytes];
  if (out != nullptr) std::memcpy(out, pixels, bytes);
  return out;
}

// The picture's pixel bytes as the decoder laid them out: 4 per pixel with alpha, else 3.
size_t pixelBytes(int width, int height, bool hasAlpha) {
  // For example, a 200 x 200 picture takes 160,000 bytes with alpha and 120,000 without.
  return static_cast<size_t>(width) * static_cast<size_t>(height) * (hasAlpha ? 4 : 3);
}

}  // namespace

ZRArtworkCache* ZRArtworkCache::getInstance() {
  static std::once_flag once;
  // call_once makes racing first callers create exactly one cache; the release store pairs with
  // the acquire load, so every caller sees it fully built.
  std::call_once(once, [] { instance.store(new ZRArtworkCache(), std::memory_order_release); });
  return instance.load(std::memory_order_acquire);
}

ZRArtworkCache::ZRArtworkCache(size_t byteBudget)
    : byteBudget_(byteBudget), downloadSeconds_(kTotalDownloadSeconds), downloadBytes_(kMaxDownloadBytes) {
  thread_ = std::make_unique<ZRThread>(
      [this](void*) {
        // workerPass always returns true, so the thread ends only once stopping_ is set; the flag
        // is read after the pass, so a stop during a pass makes that pass the last.
        if (workerPass() && !stopping_.load(std::memory_order_acquire)) return true;
        // The last pass: a bounded stop learns here that the thread is about to end.
        std::lock_guard<std::mutex> guard(workerEndLock_);
        workerEnded_ = true;
        workerEndSignal_.notify_all();
        return false;
      },
      nullptr, 0, 65, "artwork");
}

ZRArtworkCache::~ZRArtworkCache() {
  // With the default timeout of -1 there is no bounded wait: the thread object is reset directly.
  stopProcessingThread();
}

bool ZRArtworkCache::copyCached(const ZRString& key, int requestedWidth, int requestedHeight,
                                unsigned char*& pixels, int& width, int& height, bool& hasAlpha,
                                bool& cachedAtOtherSize) {
  bool found = false;
  lock_.enterShared();
  auto it = map_.find(key);
  // True when the key is cached at all; an exact-size hit sets it back to false.
  cachedAtOtherSize = it != map_.end();
  if (it != map_.end() && it->second.width == requestedWidth && it->second.height == requestedHeight) {
    cachedAtOtherSize = false;
    unsigned char* copy = copyOf(it->second.pixels.get(), static_cast<size_t>(it->second.size));
    if (copy != nullptr) {
      // Readers hold only the shared lock, so lastUse is written through atomic_ref; each hit
      // takes a fresh useClock_ stamp, which is the order evictOverBudget uses.
      std::atomic_ref<uint64_t>(it->second.lastUse).store(++useClock_, std::memory_order_relaxed);
      pixels = copy;
      width = it->second.width;
      height = it->second.height;
      hasAlpha = it->second.hasAlpha;
      found = true;
    }
  }
  lock_.leaveShared();
  return found;
}

bool ZRArtworkCache::getArtworkOrSendRequest(const ZRString& key, const ZRString& address, int row,
                                             ZRLockFreeQueue<void*>* replyQueue, unsigned char*& pixels,
                                             int& width, int& height, bool& hasAlpha, int requestedWidth,
                                             int requestedHeight) {
  bool otherSize = false;
  if (copyCached(key, requestedWidth, requestedHeight, pixels, width, height, hasAlpha, otherSize))
    return true;
  // After a stop nothing is posted, since the worker no longer drains the queue.
  if (stopping_.load(std::memory_order_acquire)) return false;
  auto* message = new Message;
  message->kind = 0;
  message->request = TArtworkRequest{row, key, address, requestedWidth, requestedHeight, replyQueue};
  // If enqueue fails, the message is freed and the request is lost; the caller only gets false.
  if (!requests_.enqueue(message)) delete message;
  return false;
}

void ZRArtworkCache::cancelRequest(const ZRString& key, int row, ZRLockFreeQueue<void*>* replyQueue,
                                   int requestedWidth, int requestedHeight) {
  if (stopping_.load(std::memory_order_acquire)) return;
  auto* message = new Message;
  message->kind = 1;
  // No address is needed: sameAs ignores it.
  message->request = TArtworkRequest{row, key, ZRString(), requestedWidth, requestedHeight, replyQueue};
  if (!requests_.enqueue(message)) delete message;
}

void ZRArtworkCache::processLockFreeRequests() {
  void* item = nullptr;
  // Messages are handled in posting order, so a cancel removes only loads posted before it.
  while (requests_.try_dequeue(item)) {
    auto* message = static_cast<Message*>(item);
    if (message->kind == 0) {
      pending_.push_back(std::move(message->request));
    } else {
      // Removes every equal pending request, duplicates included.
      pending_.remove_if([&](const TArtworkRequest& r) { return r.sameAs(message->request); });
    }
    delete message;
  }
}

bool ZRArtworkCache::workerPass() {
  processLockFreeRequests();
  // Checking stopping_ lets a stop end the loop early; what remains in pending_ is cleared by
  // stopProcessingThread.
  while (!pending_.empty() && !stopping_.load(std::memory_order_acquire)) {
    TArtworkRequest request = std::move(pending_.front());
    pending_.pop_front();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    bool hasAlpha = false;
    if (getArtworkNow(request.key, request.address, pixels, width, height, hasAlpha, request.requestedWidth,
                      request.requestedHeight)) {
      auto* result = new TArtworkResult;
      // Copies the request's fields into the base part of the result, so the receiver knows the
      // row, key and size it answers.
      static_cast<TArtworkRequest&>(*result) = request;
      result->pixels = pixels;
      result->width = width;
      result->height = height;
      result->hasAlpha = hasAlpha;
      // If there is no reply queue or it refuses the result, the pixels are freed here.
      if (request.replyQueue == nullptr || !request.replyQueue->enqueue(result)) freeResult(result);
    }
    // Cancels that came in meanwhile are honoured before the next load.
    processLockFreeRequests();
  }
  // Always true; only stopping_ ends the thread.
  return true;
}

bool ZRArtworkCache::getArtworkNow(const ZRString& key, const ZRString& address, unsigned char*& pixels,
                                   int& width, int& height, bool& hasAlpha, int requestedWidth,
                                   int requestedHeight) {
  pixels = nullptr;
  bool cached = false;
  if (copyCached(key, requestedWidth, requestedHeight, pixels, width, height, hasAlpha, cached)) return true;
  // The size is checked again under the exclusive lock, because another thread may have stored the
  // requested size between the two locks.
  if (cached) {
    // Kept at another size: that entry goes (unless someone stored this size meanwhile).
    lock_.enterExclusive();
    auto again = map_.find(key);
    if (again != map_.end() &&
        (again->second.width != requestedWidth || again->second.height != requestedHeight)) {
      cachedBytes_ -= static_cast<size_t>(again->second.size);
      map_.erase(again);
    }
    lock_.leaveExclusive();
  }
  // A cover that could not be had is not tried again at every frame that shows its row: it waits, the
  // wait doubling with every failure.
  const std::string failureKey = key.utf8() + '\n' + address.utf8();
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(failedLock_);
    auto failed = failed_.find(failureKey);
    // Still inside the wait: fail at once without reading or downloading.
    if (failed != failed_.end() && now < failed->second.retryAt) return false;
  }
  if (!loadPixels(key, address, pixels, width, height, hasAlpha, requestedWidth, requestedHeight)) {
    std::lock_guard<std::mutex> guard(failedLock_);
    // Clearing the whole record at 4096 entries bounds its memory, but it restarts every wait.
    if (failed_.size() >= kMaxRememberedFailures) failed_.clear();
    FailedCover& failed = failed_[failureKey];
    // With failures at 0 the wait is 5 s, then 10, 20, and so on; at 7 failures, 640 s is capped
    // to 600.
    const double wait =
        std::min(kMaxCoverRetrySeconds, kFirstCoverRetrySeconds * std::pow(2.0, failed.failures));
    ++failed.failures;
    failed.retryAt = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(wait));
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(failedLock_);
    // A success drops the record, so a later failure starts again at 5 s.
    failed_.erase(failureKey);
  }
  store(key, pixels, width, height, hasAlpha);
  return true;
}

void ZRArtworkCache::forgetFailures() {
  std::lock_guard<std::mutex> guard(failedLock_);
  failed_.clear();
}

bool ZRArtworkCache::loadPixels(const ZRString& key, const ZRString& address, unsigned char*& pixels,
                                int& width, int& height, bool& hasAlpha, int requestedWidth,
                                int requestedHeight) {
  int bytes = 0;
  // Passed to the decoder so the bytes come out in the colour order the default texture device
  // expects.
  const bool swapRB = ZRTexture::isReverseRBNeededForDefaultDevice();
  // An empty address means the picture embedded in the audio file named by key.
  if (address.empty()) {
    if (!tag_.open(key)) return false;
    char* picture = nullptr;
    int size = 0;
    bool ok = tag_.getPictureData(&picture, &size);
    if (ok) {
      ok = getImageRawData(picture, size, false, false, pixels, hasAlpha, width, height, bytes,
                           requestedWidth, requestedHeight, swapRB);
      // The picture buffer is freed only when getPictureData succeeded.
      delete[] picture;
    }
    tag_.close();
    return ok;
  }
  char cut[kMaxAddressBytes + 1];
  address.toUTF8(cut, sizeof cut);
  // Plain http would let anyone on the way swap the picture (or watch what the library holds): https, or
  // plain http to this machine only.
  if (!isHttpsOrLoopbackAddress(cut)) {
    ZRLOG("artwork: not an https address, cover not fetched: '%s'", cut);
    return false;
  }
  // Created on first use; only the worker calls loadPixels, so it needs no lock.
  if (!curl_) curl_ = std::make_unique<ZRCurl>();
  const size_t maxBytes = downloadBytes_.load(std::memory_order_relaxed);
  // The limits are read before each download, and the stopping_ pointer lets a stop abandon a
  // transfer in progress.
  curl_->setTransferLimits(downloadSeconds_.load(std::memory_order_relaxed), maxBytes, &stopping_);
  if (curl_->Fetch(cut, nullptr, HttpOperationGet, "", false, 3, false, false) != 0) return false;
  const size_t size = curl_->ContentSize();
  // The 0x7fffffff bound keeps the size within the int the decoder takes.
  if (size == 0 || size > maxBytes || size > 0x7fffffff) return false;
  std::string body = curl_->Content();
  return getImageRawData(body.data(), static_cast<int>(body.size()), false, false, pixels, hasAlpha, width,
                         height, bytes, requestedWidth, requestedHeight, swapRB);
}

void ZRArtworkCache::store(const ZRString& key, const unsigned char* pixels, int width, int height,
                           bool hasAlpha) {
  const size_t bytes = pixelBytes(width, height, hasAlpha);
  // A picture larger than the whole budget is handed out but not kept.
  if (bytes > byteBudget_.load(std::memory_order_relaxed)) return;
  TArtworkData entry;
  entry.pixels.reset(copyOf(pixels, bytes));
  if (!entry.pixels) return;
  entry.size = static_cast<int>(bytes);
  entry.width = width;
  entry.height = height;
  entry.hasAlpha = hasAlpha;
  entry.lastUse = ++useClock_;
  lock_.enterExclusive();
  auto it = map_.find(key);
  if (it != map_.end()) {
    // When replacing an entry, its old size is subtracted first, so cachedBytes_ stays the sum of
    // all entries' sizes.
    cachedBytes_ -= static_cast<size_t>(it->second.size);
    it->second = std::move(entry);
  } else {
    map_.emplace(key, std::move(entry));
  }
  cachedBytes_ += bytes;
  evictOverBudget();
  lock_.leaveExclusive();
}

void ZRArtworkCache::evictOverBudget() {
  const size_t budget = byteBudget_.load(std::memory_order_relaxed);
  // Each eviction scans the whole map for the smallest lastUse, removing one entry per scan until
  // the total fits.
  while (cachedBytes_ > budget && !map_.empty()) {
    auto oldest = map_.begin();
    for (auto it = map_.begin(); it != map_.end(); ++it) {
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    cachedBytes_ -= static_cast<size_t>(oldest->second.size);
    map_.erase(oldest);
  }
}

bool ZRArtworkCache::stopProcessingThread(int timeoutMs) {
  stopping_.store(true, std::memory_order_release);
  // A negative timeout skips the wait and goes straight to the reset.
  if (thread_ && timeoutMs >= 0) {
    // The wait is for the worker's last pass, not for a join, so that it can end; the join below then
    // takes no time, and the thread is joined here, not left to end on its own while the process ends.
    thread_->wakeUpNow();
    std::unique_lock<std::mutex> guard(workerEndLock_);
    if (!workerEndSignal_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                   [this] { return workerEnded_; })) {
      ZRLOG("error: artwork: the worker did not stop within %d ms; left behind", timeoutMs);
      // Its thread object is given up with it: deleting it would wait for the read that does not end.
      static_cast<void>(thread_.release());
      return false;
    }
  }
  // The order matters: the worker is gone before this thread touches pending_, which otherwise
  // only the worker uses.
  thread_.reset();
  processLockFreeRequests();
  pending_.clear();
  clearCache();
  return true;
}

void ZRArtworkCache::clearCache() {
  lock_.enterExclusive();
  map_.clear();
  cachedBytes_ = 0;
  lock_.leaveExclusive();
}

void ZRArtworkCache::setByteBudget(size_t bytes) {
  // Lowering the budget evicts at once; raising it keeps every entry.
  byteBudget_.store(bytes, std::memory_order_relaxed);
  lock_.enterExclusive();
  evictOverBudget();
  lock_.leaveExclusive();
}

void ZRArtworkCache::setDownloadLimits(int totalSeconds, size_t maxBytes) {
  // The new limits apply from the next download, since loadPixels reads them before each fetch.
  downloadSeconds_.store(totalSeconds, std::memory_order_relaxed);
  downloadBytes_.store(maxBytes, std::memory_order_relaxed);
}

size_t ZRArtworkCache::getCachedBytes() {
  lock_.enterShared();
  size_t bytes = cachedBytes_;
  lock_.leaveShared();
  return bytes;
}

size_t ZRArtworkCache::getCachedCount() {
  lock_.enterShared();
  size_t count = map_.size();
  lock_.leaveShared();
  return count;
}

void ZRArtworkCache::freeResult(TArtworkResult* result) {
  // Accepts null, so callers can pass a result that failed to arrive.
  if (result == nullptr) return;
  delete[] result->pixels;
  delete result;
}
