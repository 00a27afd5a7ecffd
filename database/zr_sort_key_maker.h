#pragma once
// ZRSortKeyMaker: the collation keys of the fields the library prepares sort
// orders for (ZRStoredTrack::kOrderedFields) of records handed to it in
// batches, made on a thread of its own while the one handing them goes on.
// The library file's reader hands over the records it has read, so the keys
// are made while the rest of the file is parsed, and the preparation after
// the load only ranks the records by them.
//
// Threads: add and finish are called from one thread (the reader's). The
// maker's thread sets each handed record's sortKeys, which nobody else reads
// or writes until finish has returned; the records must stay where they are
// until then.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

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
  // Waits until every record handed over has its keys, or the maker gave up
  // (no collator, or no thread to be had: such records have none), and
  // hands over the keys' memory, which must live as long as the records.
  ZRRecordArena finish();

 private:
  void run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ZRStoredTrack*> pending_;
  bool finishing_ = false;
  bool dropping_ = false;
  ZRRecordArena keys_;  // the thread's alone until it has ended
  std::thread thread_;
};
