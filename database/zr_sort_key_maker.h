#pragma once
// ZRSortKeyMaker: the collation keys of the fields the library prepares sort
// orders for (ZRStoredTrack::kOrderedFields) of records handed to it in
// batches, and the records' ranks by them, made on a thread of its own while
// the one handing them goes on. The library file's reader hands over the
// records it has read (of a whole file, or of a damaged one read record by
// record), so the keys are made and the records ordered while the rest of
// the file is parsed: each batch is ordered as it comes and
// merged with those before it (runs of equal length two by two), and
// finish has only the last few runs to merge.
//
// Threads: add may be called from several threads at once (the parts of a
// file read at once hand over their own records); finish from the thread
// that made the maker, once every add has returned. The maker's thread ("sortKeysDB") sets each handed
// record's sortKeys and sortRanks, which nobody else reads or writes until finish has returned; the records
// must stay where they are until then.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "database/zr_collation_key_order.h"
#include "database/zr_record_arena.h"
#include "database/zr_stored_track.h"

class ZRSortKeyMaker {
 public:
  // expectedBytes: about how many bytes of keys will be made (one block).
  explicit ZRSortKeyMaker(size_t expectedBytes);
  // Drops what was not keyed yet and joins the thread; keys already set
  // point into the arena the maker then frees, so a caller that did not take
  // it with finish must drop the records too.
  ~ZRSortKeyMaker();
  ZRSortKeyMaker(const ZRSortKeyMaker&) = delete;
  ZRSortKeyMaker& operator=(const ZRSortKeyMaker&) = delete;

  // Hands over records (their pointers are copied).
  void add(ZRStoredTrack* const* records, size_t count);
  // Waits until every record handed over has its keys and ranks, or the
  // maker gave up (no collator, or no thread to be had: no record has a
  // rank then, some no key), and hands over the keys' memory, which must
  // live as long as the records.
  ZRRecordArena finish();
  // After finish: every record handed over has its keys and its rank by
  // each (1 and up, equal keys equal ranks, among these records only).
  bool ranked() const { return ranked_; }

 private:
  struct Entry {
    ZRCollationKeyHead head;
    ZRStoredTrack* record;
  };
  // The records keyed so far in one field's order, in runs each in order.
  struct Order {
    std::vector<Entry> entries;
    std::vector<size_t> runStarts;
  };
  void run();
  // Keys the batch; false when there is no collator.
  bool key(const std::vector<ZRStoredTrack*>& batch);
  // Merges the last two runs of order while the one before is not longer
  // than the last (all of them with all).
  void mergeRuns(int slot, bool all);
  bool less(int slot, const Entry& a, const Entry& b) const;
  void rank();

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ZRStoredTrack*> pending_;
  bool finishing_ = false;
  bool dropping_ = false;
  bool ranked_ = false;  // set by the thread, read after it has ended
  // The thread's alone until it has ended.
  ZRRecordArena keys_;
  Order orders_[ZRStoredTrack::kOrderedFieldCount];
  std::thread thread_;
};
