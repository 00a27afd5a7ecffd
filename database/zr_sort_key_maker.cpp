#include "database/zr_sort_key_maker.h"

#include <string>
#include <system_error>
#include <utility>

#include "common/zr_logging.h"
#include "platform/text_icu.h"

ZRSortKeyMaker::ZRSortKeyMaker(size_t expectedBytes) {
  keys_.expect(expectedBytes);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    ZRLOG("warning: no thread for the sort keys of the library being read");
  }
}

ZRSortKeyMaker::~ZRSortKeyMaker() {
  {
    std::lock_guard<std::mutex> g(lock_);
    dropping_ = finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ZRSortKeyMaker::add(ZRStoredTrack* const* records, size_t count) {
  if (!thread_.joinable() || count == 0) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    pending_.insert(pending_.end(), records, records + count);
  }
  changed_.notify_all();
}

ZRRecordArena ZRSortKeyMaker::finish() {
  {
    std::lock_guard<std::mutex> g(lock_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return std::move(keys_);
}

void ZRSortKeyMaker::run() {
  std::vector<ZRStoredTrack*> batch;
  std::u16string units;
  std::string key;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      changed_.wait(g, [this] { return !pending_.empty() || finishing_; });
      if (dropping_ || pending_.empty()) return;
      batch.swap(pending_);
    }
    for (ZRStoredTrack* record : batch) {
      for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
        ZRStoredTrack::textUnits(record->text(ZRStoredTrack::kOrderedFields[f]), units);
        key.clear();
        if (!platformCollationKey(units, true, key)) return;  // no collator: the preparation logs it
        record->sortKeys[f] = keys_.copy(key).data();
      }
    }
    batch.clear();
  }
}
