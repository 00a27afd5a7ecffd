#pragma once
// ZRListCustomSort: the order of a list sorted by one text field of its
// tracks. The tempo text sorts by its number; every other field, the
// duration, track number and year texts included, by the case-insensitive
// localized comparison of its text. A row whose track is not stored sorts as
// a record with empty texts.
//
// The records are read while the library's read lock is held: whoever sorts
// holds it for as long as the object reads them (takeKeys of many rows also
// reads them on a few helper threads, "sortKeysPart", joined before it
// returns).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/zr_string.h"
#include "database/zr_database_track.h"
#include "database/zr_list_track.h"
#include "database/zr_record_arena.h"

class ZRDatabase;

class ZRListCustomSort {
 public:
  // field: a TagFieldTypes index (0 .. kTagFieldCount-1); direction +1
  // ascending, -1 descending.
  ZRListCustomSort(ZRDatabase* database, int32_t field, int32_t direction);

  // a goes before b, reading both records.
  bool operator()(const TZRListTrack& a, const TZRListTrack& b) const;

  // The same order for many rows: what each row sorts by (its number, or
  // its text's collation key) is taken from its record once, and these lie
  // side by side in memory (a comparison of two rows would look up both
  // records, whose texts are spread over the library, and collate both
  // texts). Where the library prepared the field's order, the records'
  // ranks (every stored record of the rows has one) or keys (made here
  // for rows without one) are taken as they are. takeKeys reads the records; sortedPositions then
  // needs no lock and gives the positions of the rows in their new order,
  // rows that compare equal keeping theirs (a stable sort), once per
  // takeKeys (it may reorder what takeKeys took); they are valid until the
  // next takeKeys or the object goes. The library must outlive the object.
  void takeKeys(const std::vector<TZRListTrack>& rows);
  std::span<const uint32_t> sortedPositions();
  // After takeKeys: the rows are ordered by the library's prepared ranks.
  bool byRanks() const { return !ranks_.empty(); }
  // After takeKeys of a field the library ranks: a stored record of the
  // rows has no rank yet (stored or changed since the records were
  // ranked). Rows whose track is not stored never have one, and sort by
  // ranks beside the others.
  bool lacksRanks() const { return unranked_; }

 private:
  // The row's text (empty when its track is not stored) into out.
  void textOf(const TZRListTrack& row, std::u16string& out) const;
  bool lessNumbers(double a, double b) const { return direction_ > 0 ? a < b : b < a; }
  // The prepared ranks of every row into ranks_; false (ranks_ empty) when
  // a stored record has none (unranked_) or there is no collator.
  bool takeRanks(const std::vector<TZRListTrack>& rows);
  // Each row's collation key into keyOf_, made into madeKeys_ where the
  // library has none; false when there is no collator.
  bool takeCollationKeys(const std::vector<TZRListTrack>& rows);

  ZRDatabase* database_;
  int32_t field_;
  int32_t direction_;
  bool byNumber_;
  // Keys of takeKeys for count_ rows: the tempo field's numbers, the
  // prepared ranks (row i's at ranks_[i]),
  // the texts' collation keys (row i's at keyOf_[i], each ending in its
  // zero byte), or without a collator the texts themselves.
  uint32_t count_ = 0;
  // The numbers, the positions and the radix sort's items, in huge pages
  // where the system grants them (shared by copies of the object: a
  // comparison sort copies its comparison).
  std::shared_ptr<ZRRecordArena> scratch_ = std::make_shared<ZRRecordArena>();
  double* numbers_ = nullptr;
  std::vector<uint32_t> ranks_;
  std::vector<const char*> keyOf_;
  std::vector<std::string> madeKeys_;
  std::u16string texts_;
  std::vector<uint32_t> textStarts_;
  bool unranked_ = false;
};
