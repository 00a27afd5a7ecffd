#pragma once
// ZRStoredTrack: a track record in the form the library keeps it. The
// library holds every record of the collection at once, so the kept form is
// small: the numbers side by side, the cue points, loops and highlight
// colour only where set, and the texts as UTF-8 bytes one after the other
// behind them, all in one piece of the library's record arena. A record is
// never changed in place except for its numbers (and what the library
// prepared for sorting and searching it, below); a changed text makes a new
// record. Everyone outside the library works on TZRDatabaseTrack copies
// (copyTo); readers that walk many records (sorts, filters, the search) read
// the kept fields directly while they hold the library's read lock.
//
// For the fields lists are most often sorted by (title, artist), a record
// also carries what the library prepared for sorting it: the field's
// collation key (made as the record is read from the library file or
// stored) and the record's rank among the records prepared together
// (database/zr_database_sort_orders.cpp, database/zr_sort_key_maker.h). They
// are set under the library's write lock, like the numbers (or before the
// record is stored), and a record made anew takes them over from the record
// it replaces when the field's text is unchanged.
//
// The texts are kept as the UTF-8 of their UTF-16 units, with a lone
// surrogate unit (which no file name or tag holds, but a ZRString may) kept
// as its own three bytes, so that every text comes back unit for unit.
//
// Threads: a plain value under the library's lock; see ZRDatabase.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/zr_string.h"
#include "database/zr_database_track.h"

class ZRRecordArena;

class ZRStoredTrack {
 public:
  // Text fields: the 12 tags (TagFieldTypes), then these three.
  static constexpr int kImgUrl = kTagFieldCount;
  static constexpr int kLinkedFile = kTagFieldCount + 1;
  static constexpr int kStripe = kTagFieldCount + 2;
  static constexpr int kTextCount = kTagFieldCount + 3;

  // The fields whose sort order the library prepares, and the slot of a
  // field in sortKeys and sortRanks (-1 for any other field).
  static constexpr int kOrderedFieldCount = 2;
  static constexpr int kOrderedFields[kOrderedFieldCount] = {kTagTitle, kTagArtist};
  static constexpr int orderedSlot(int field) {
    return field == kTagTitle ? 0 : (field == kTagArtist ? 1 : -1);
  }

  // A record in arena with the numbers of numbers and the texts (indexed as
  // above; texts[kTagFileName] is not read): the path's bytes are not
  // copied, they must stay where they are as long as the record is used.
  static ZRStoredTrack* make(const TZRDatabaseTrack& numbers, const std::string_view* texts,
                             std::string_view path, ZRRecordArena& arena);
  // A copy of this record in arena (same path bytes, or those of path).
  ZRStoredTrack* copyInto(ZRRecordArena& arena) const;
  ZRStoredTrack* copyInto(ZRRecordArena& arena, std::string_view path) const;

  // The record as a plain value; searchText is left as it was.
  void copyTo(TZRDatabaseTrack* out) const;
  // A text field's bytes (see above), valid as long as the record.
  std::string_view text(int field) const;
  ZRString string(int field) const { return textString(text(field)); }
  int32_t cue(int slot) const;
  TZRDatabaseLoop loop(int slot) const;
  // Bytes the record takes in its arena.
  size_t bytes() const { return bytes_; }

  // The kept form of the record's texts side by side in bytes, and views
  // of them in texts (kTextCount, in the order above).
  static void keptTexts(const TZRDatabaseTrack& t, std::string& bytes, std::string_view* texts);
  // The kept form of a text (or of UTF-16 units) and back.
  static void appendText(const ZRString& text, std::string& out);
  static void appendUnits(std::u16string_view units, std::string& out);
  static ZRString textString(std::string_view bytes);
  // The UTF-16 units of a kept text into out (its old content replaced).
  static void textUnits(std::string_view bytes, std::u16string& out);

  // The numbers of the record, as in TZRDatabaseTrack.
  int64_t size;
  int64_t dtAdded;
  int64_t dtPlayed;
  int32_t id;
  int32_t highlight;
  int32_t mediaType;
  int32_t genres[3];
  int32_t durationMs;
  int32_t onlineStatus;
  int32_t playCount;
  int32_t bitRate;
  int32_t sampleRate;
  int32_t channels;
  int32_t bitDepth;
  int32_t pitchKey;
  int32_t currentCue;
  int32_t cueIn;
  int32_t cueOut;
  float rating;
  float bpm;
  float suggestedBpm;
  float pgain;
  float eqLow;
  float eqMid;
  float eqHigh;
  bool hasHighlightColor;
  bool playedInSession;
  bool isNew;
  bool isExplicit;
  bool pgainValid;
  bool cueInUser;
  bool cueOutUser;
  // The prepared sort order of each ordered field: the collation key of its
  // text (case ignored, ending in its zero byte, kept by the library for as
  // long as it lives), null when none was prepared; and the record's rank,
  // 1 and up, among the records prepared together (equal keys, equal ranks),
  // 0 when it has none.
  const char* sortKeys[kOrderedFieldCount] = {};
  uint32_t sortRanks[kOrderedFieldCount] = {};
  // The advanced search's text of the record, lower case in the kept form
  // of texts, kept by the library (set under its write lock as the search
  // builds it); null until then. A record made anew has none.
  const char* searchText = nullptr;
  uint32_t searchTextLength = 0;

 private:
  ZRStoredTrack() = default;
  // What follows the fixed part: the colour (4 floats) when colorKept_, the
  // cues set in cueMask_ (4 bytes each), the loops set in loopMask_ (8 bytes
  // each), then every text but the path: its length (7 bits a byte, low
  // first, high bit = more) and its bytes.
  const char* tail() const { return reinterpret_cast<const char*>(this + 1); }

  const char* path_;
  uint32_t pathLength_;
  uint32_t bytes_;
  uint16_t cueMask_;
  uint8_t loopMask_;
  bool colorKept_;
};
