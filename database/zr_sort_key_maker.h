#pragma once
// ZRSortKeyMaker: the collation keys of the fields the library prepares sort
// orders for (ZRStoredTrack::kOrderedFields) of records read from the
// library file, and the records' ranks by them, made while the file is still
// being read. Records come in one of two ways:
// - add hands them over in batches to the maker's own thread, which keys
//   each batch, orders it and merges it with those before (runs of equal
//   length two by two) while the one handing them goes on (a file read
//   whole, or a damaged one read record by record);
// - keyHere keys them on the calling thread as an ordered run of their own
//   (each part of a file read in parts at once keys its own records, so the
//   keys of a large library are made by as many threads as read it).
// finish ranks every record, each field on a thread of its own, merging all
// the runs of both ways at once as it goes (nothing is copied).
//
// Threads: add and keyHere may be called from several threads at once;
// finish from the thread that made the maker, once every add and keyHere
// has returned. The maker's thread ("sortKeysDB", started by the first add)
// and the threads of keyHere set the sortKeys of the records they key, and
// finish (with its helpers, "sortKeysPart", joined before it returns) their
// sortRanks: nobody else reads or writes those until finish has returned,
// and the records must stay where they are until then.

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
  // expectedBytes: about how many bytes of keys the maker's thread will
  // make (one block).
  explicit ZRSortKeyMaker(size_t expectedBytes);
  // Drops what was not keyed yet and joins the thread; keys already set
  // point into arenas the maker then frees, so a caller that did not take
  // them with finish must drop the records too.
  ~ZRSortKeyMaker();
  ZRSortKeyMaker(const ZRSortKeyMaker&) = delete;
  ZRSortKeyMaker& operator=(const ZRSortKeyMaker&) = delete;

  // Hands over records to the maker's thread (their pointers are copied).
  void add(ZRStoredTrack* const* records, size_t count);
  // Keys records on this thread, as a run of their own.
  void keyHere(ZRStoredTrack* const* records, size_t count);
  // Waits until every record handed over has its keys, merges the runs and
  // ranks the records, or gives up (no collator, or no thread to be had for
  // add: no record has a rank then, some no key), and hands over the keys'
  // memory, which must live as long as the records.
  ZRRecordArena finish();
  // After finish: every record handed over or keyed here has its keys and
  // its rank by each (1 and up, equal keys equal ranks, among these records
  // only).
  bool ranked() const { return ranked_; }

 private:
  // A record's key beside it, its head held in the entry: most pairs are
  // ordered without a visit to the key, and none needs the record.
  struct Entry {
    ZRCollationKeyHead head;
    const char* key;
    ZRStoredTrack* record;
  };
  // The records keyed so far in one field's order, in runs each in order.
  struct Order {
    std::vector<Entry> entries;
    std::vector<size_t> runStarts;
  };
  // The records keyed by one keyHere, in each field's order, in memory of
  // whole huge pages (a large library's runs take tens of megabytes, and
  // memory new to the process costs per page).
  struct Run {
    ZRRecordArena memory;
    const Entry* entries[ZRStoredTrack::kOrderedFieldCount] = {};
    size_t count = 0;
  };
  void run();
  // Keys count records into keys and their entries into entries (one
  // array of count per field, each then in order); false when there is no
  // collator.
  static bool key(ZRStoredTrack* const* records, size_t count, ZRRecordArena& keys, Entry* const* entries);
  static bool less(const Entry& a, const Entry& b);
  // Merges the last two runs of order while the one before is not longer
  // than the last (all of them with all).
  static void mergeRuns(Order& order, bool all);
  // Ranks the records by one field, merging its runs (the thread's and
  // keyHere's) as it goes.
  void rank(int slot);

  std::mutex lock_;
  std::condition_variable changed_;
  // Guarded by lock_.
  std::vector<ZRStoredTrack*> pending_;
  bool finishing_ = false;
  bool dropping_ = false;
  bool threadAsked_ = false;   // add was called: the thread started or could not be
  bool keyingFailed_ = false;  // a keyHere or the thread found no collator
  std::vector<Run> runs_;      // keyHere's
  ZRRecordArena runKeys_;      // keyHere's keys
  bool ranked_ = false;        // set by finish
  // The thread's alone until it has ended.
  size_t expectedBytes_;
  ZRRecordArena keys_;
  Order orders_[ZRStoredTrack::kOrderedFieldCount];
  std::thread thread_;
};
