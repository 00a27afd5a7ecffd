/*
 * Checks that a track record packed by ZRStoredTrack into arena memory gives back its fields, that
 * the arena keeps handed-out memory in place, and that ZRDatabase keeps records whole while its
 * stored records are packed anew. The round trip runs keptTexts to turn the record's texts into
 * bytes and string views, then make to build the stored record in a ZRRecordArena from those
 * views, then copyTo to fill a record again. copyInto rebuilds a stored record in another arena
 * with a new path. The last two tests drive ZRDatabase through addOrUpdate, updateTrack,
 * setHighlight, save and load to pile up replaced records.
 */
#include "database/zr_stored_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "database/zr_database.h"
#include "database/zr_record_arena.h"
#include "support/test_support.h"

namespace {

// Every field of a, compared bit for bit (floats by their bits, so that -0
// and NaN count), searchText aside.
void expectSameRecord(const TZRDatabaseTrack& a, const TZRDatabaseTrack& b) {
  // memcpy reads the four bytes of the float as an integer without the aliasing problems of a
  // pointer cast.
  const auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  EXPECT_EQ(a.id, b.id);
  // Tags are compared by their UTF-16 units, so the lone surrogates and the zero unit set by
  // fullRecord must come back unit for unit.
  for (int i = 0; i < kTagFieldCount; ++i) EXPECT_EQ(a.tags[i].utf16(), b.tags[i].utf16()) << "tag " << i;
  EXPECT_EQ(a.imgUrl.utf16(), b.imgUrl.utf16());
  EXPECT_EQ(a.linkedFile.utf16(), b.linkedFile.utf16());
  EXPECT_EQ(a.stripe.utf16(), b.stripe.utf16());
  EXPECT_EQ(a.highlight, b.highlight);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(bits(a.highlightColor[i]), bits(b.highlightColor[i])) << "colour " << i;
  EXPECT_EQ(a.hasHighlightColor, b.hasHighlightColor);
  EXPECT_EQ(a.mediaType, b.mediaType);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.genres[i], b.genres[i]);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.playedInSession, b.playedInSession);
  EXPECT_EQ(a.isNew, b.isNew);
  EXPECT_EQ(a.isExplicit, b.isExplicit);
  EXPECT_EQ(a.durationMs, b.durationMs);
  EXPECT_EQ(a.onlineStatus, b.onlineStatus);
  EXPECT_EQ(bits(a.rating), bits(b.rating));
  EXPECT_EQ(a.playCount, b.playCount);
  EXPECT_EQ(a.dtAdded, b.dtAdded);
  EXPECT_EQ(a.dtPlayed, b.dtPlayed);
  EXPECT_EQ(a.bitRate, b.bitRate);
  EXPECT_EQ(a.sampleRate, b.sampleRate);
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.bitDepth, b.bitDepth);
  EXPECT_EQ(a.pitchKey, b.pitchKey);
  EXPECT_EQ(bits(a.bpm), bits(b.bpm));
  EXPECT_EQ(bits(a.suggestedBpm), bits(b.suggestedBpm));
  EXPECT_EQ(bits(a.pgain), bits(b.pgain));
  EXPECT_EQ(a.pgainValid, b.pgainValid);
  EXPECT_EQ(bits(a.eqLow), bits(b.eqLow));
  EXPECT_EQ(bits(a.eqMid), bits(b.eqMid));
  EXPECT_EQ(bits(a.eqHigh), bits(b.eqHigh));
  EXPECT_EQ(a.currentCue, b.currentCue);
  for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i) EXPECT_EQ(a.cues[i], b.cues[i]) << "cue " << i;
  EXPECT_EQ(a.cueIn, b.cueIn);
  EXPECT_EQ(a.cueOut, b.cueOut);
  EXPECT_EQ(a.cueInUser, b.cueInUser);
  EXPECT_EQ(a.cueOutUser, b.cueOutUser);
  for (int i = 0; i < TZRDatabaseTrack::kLoopCount; ++i) {
    EXPECT_EQ(a.loops[i].in, b.loops[i].in) << "loop " << i;
    EXPECT_EQ(a.loops[i].out, b.loops[i].out) << "loop " << i;
  }
}

// A record with every field away from its empty value, texts of every
// kind: ASCII, two-, three- and four-byte UTF-8, a U+0000 unit, lone
// surrogates (which no file holds but a ZRString may), a long text.
TZRDatabaseTrack fullRecord() {
  TZRDatabaseTrack t;
  t.id = 77;
  t.tags[kTagArtist] = "Ana\xC3\xAFs & \xE6\x97\xA5\xE6\x9C\xAC";
  t.tags[kTagTitle] = ZRString(std::u16string(u"Lone \xD800 high, lone \xDC01 low, pair \xD83C\xDFB5"));
  // The count 11 is passed so the string is built by length, not up to the first zero unit, which
  // would end it after "nul".
  t.tags[kTagAlbum] = ZRString(std::u16string(u"nul\u0000inside", 11));
  t.tags[kTagComment] = ZRString(std::string(3000, 'c'));
  t.tags[kTagGenre] = "House";
  t.tags[kTagBpm] = "128.0";
  t.tags[kTagTime] = "03:45";
  t.tags[kTagKey] = "08A";
  t.tags[kTagYear] = "1999";
  t.tags[kTagTrack] = "7";
  t.tags[kTagFileName] = "/home/dj/Music/\xF0\x9F\x8E\xB5 song.mp3";
  t.imgUrl = "https://example.org/a.jpg";
  t.linkedFile = "/home/dj/Music/song.cdg";
  t.stripe = "AB-0123ABCD";
  t.highlight = 3;
  t.highlightColor[0] = -0.0f;
  t.highlightColor[1] = std::numeric_limits<float>::quiet_NaN();
  t.highlightColor[2] = 0.5f;
  t.highlightColor[3] = 1.0f;
  t.hasHighlightColor = true;
  t.mediaType = 2;
  t.genres[0] = 4;
  t.genres[1] = 0;
  t.genres[2] = 9;
  // 5 << 32 is 21474836480, more than 32 bits can hold, so a size kept in a narrower field would
  // not come back equal.
  t.size = int64_t{5} << 32;
  t.playedInSession = true;
  t.isNew = true;
  t.isExplicit = true;
  t.durationMs = 225000;
  t.onlineStatus = 2;
  t.rating = 4.5f;
  t.playCount = 12;
  t.dtAdded = 1600000000;
  t.dtPlayed = 1700000000;
  t.bitRate = 320000;
  t.sampleRate = 44100;
  t.channels = 2;
  t.bitDepth = 16;
  t.pitchKey = 13;
  t.bpm = 128.0f;
  t.suggestedBpm = 64.0f;
  t.pgain = -3.5f;
  t.pgainValid = true;
  t.eqLow = -1;
  t.eqMid = 0.25f;
  t.eqHigh = 2;
  t.currentCue = 5;
  t.cues[0] = 100;
  t.cues[5] = -7;  // kept as it is, though empty
  // INT32_MAX checks the top of a cue's range next to the small and negative cues.
  t.cues[15] = INT32_MAX;
  t.cueIn = 44100;
  t.cueOut = 9000000;
  t.cueInUser = true;
  t.cueOutUser = true;
  t.loops[0] = {1, 2};
  t.loops[3] = {-1, 500};
  t.loops[7] = {0, 0};
  return t;
}

// Runs the round trip for a default record and for fullRecord, so empty texts and texts of many
// kinds pass through keptTexts, make and copyTo.
TEST(StoredTrackTest, EveryFieldComesBackBitForBit) {
  const TZRDatabaseTrack empty;
  const TZRDatabaseTrack cases[] = {empty, fullRecord()};
  for (const TZRDatabaseTrack& original : cases) {
    SCOPED_TRACE(original.id);
    ZRRecordArena arena;
    std::string bytes;
    std::string_view texts[ZRStoredTrack::kTextCount];
    // texts are string_views, so whatever keptTexts points them at must outlive their use below.
    ZRStoredTrack::keptTexts(original, bytes, texts);
    // The file-name view is passed again as the path; copyInto later passes a different path, and
    // that path comes back as the file-name tag.
    const ZRStoredTrack* stored = ZRStoredTrack::make(original, texts, texts[kTagFileName], arena);
    // Starting from fullRecord with a changed id means a field that copyTo left alone would still
    // hold fullRecord's value and fail against the empty case.
    TZRDatabaseTrack back = fullRecord();  // every field is written over
    back.id = -5;
    stored->copyTo(&back);
    expectSameRecord(original, back);
    for (int f = 0; f < ZRStoredTrack::kTextCount; ++f) {
      EXPECT_EQ(stored->text(f), texts[f]) << "text " << f;
      // string(f) must give the same ZRString that textString builds from the kept bytes.
      EXPECT_EQ(stored->string(f).utf16(), ZRStoredTrack::textString(texts[f]).utf16());
    }
    for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i) EXPECT_EQ(stored->cue(i), original.cues[i]);
    for (int i = 0; i < TZRDatabaseTrack::kLoopCount; ++i) {
      EXPECT_EQ(stored->loop(i).in, original.loops[i].in);
      EXPECT_EQ(stored->loop(i).out, original.loops[i].out);
    }
    // A copy in another arena, with its own path bytes, is the same record.
    ZRRecordArena other;
    // This path differs from both records' file names, so the next checks show copyInto's path
    // replaced the stored one.
    const std::string path = "/elsewhere.mp3";
    TZRDatabaseTrack copied;
    stored->copyInto(other, path)->copyTo(&copied);
    EXPECT_EQ(copied.tags[kTagFileName], ZRString(path));
    // The file name is put back so the rest of the copy can be compared as a whole record.
    copied.tags[kTagFileName] = original.tags[kTagFileName];
    expectSameRecord(original, copied);
  }
}

TEST(StoredTrackTest, ValidUtf8IsKeptAsItIs) {
  const char* const texts[] = {"", "plain", "Caf\xC3\xA9", "\xE2\x82\xAC 5",
                               "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6"};
  for (const char* text : texts) {
    std::string kept;
    // kept starts empty, so after appendText it holds only this text's bytes, which must equal the
    // input and convert back with textString.
    ZRStoredTrack::appendText(ZRString(text), kept);
    EXPECT_EQ(kept, text);
    EXPECT_EQ(ZRStoredTrack::textString(kept), ZRString(text));
  }
}

TEST(StoredTrackTest, ArenaMemoryStaysWhereItWasAcrossGrowthAndAdoption) {
  ZRRecordArena a;
  ZRRecordArena b;
  std::vector<std::pair<unsigned char*, size_t>> handed;
  // Small pieces, then pieces larger than any block so far, from both.
  const size_t sizes[] = {1, 8, 13, 4096, 100000, 3u << 20, 24, 5};
  for (int round = 0; round < 50; ++round) {
    for (const size_t size : sizes) {
      // Only round 0 takes the 3 MiB piece, and round 0 uses b, so only b holds one.
      if (size > (1u << 20) && round > 0) continue;
      ZRRecordArena& arena = round % 2 ? a : b;
      auto* p = static_cast<unsigned char*>(arena.allocate(size));
      // Each piece must be 8-byte aligned, even after the 1-, 13- and 5-byte pieces leave the next
      // free offset unaligned.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
      // Each piece is filled with its index mod 256, so a piece that moved or was overwritten by a
      // later one shows another byte at its first or last position.
      std::memset(p, static_cast<int>(handed.size() & 0xFF), size);
      handed.emplace_back(p, size);
    }
  }
  // After adopt, b must report nothing used, while the pieces taken from b stay readable.
  a.adopt(std::move(b));
  EXPECT_EQ(b.used(), 0u);
  // One more allocation after the adoption must not disturb any piece handed out before.
  a.allocate(64);
  for (size_t i = 0; i < handed.size(); ++i) {
    const auto [p, size] = handed[i];
    const unsigned char want = static_cast<unsigned char>(i & 0xFF);
    EXPECT_TRUE(p[0] == want && p[size - 1] == want) << "piece " << i;
  }
}

// Records changed over and over leave their old bytes behind; the library
// packs its records anew once those outweigh them. Every record, its path
// and its search must come through that unchanged.
TEST(StoredTrackTest, LibraryKeepsEveryRecordThroughRepacking) {
  ZRDatabase db;
  constexpr int kTracks = 300;
  std::vector<int32_t> ids;
  for (int i = 0; i < kTracks; ++i) {
    TZRDatabaseTrack t;
    t.tags[kTagFileName] = ZRString("/music/" + std::to_string(i) + ".mp3");
    t.tags[kTagTitle] = ZRString("Title " + std::to_string(i));
    t.tags[kTagComment] = ZRString(std::string(2000, static_cast<char>('a' + i % 26)));
    // The ids are kept to show that repacking leaves each record's id unchanged.
    ids.push_back(db.addOrUpdate(&t));
  }
  // About 2 kB a record: 300 records changed 20 times leave some 12 MB
  // behind, past the amount that starts a packing.
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < kTracks; ++i) {
      // The test expects each of the 20 calls to raise playCount by one, and the last round's bpm,
      // 119, to come back as the tag text "119.0".
      db.updateTrack(ZRString("/music/" + std::to_string(i) + ".mp3"), static_cast<float>(100 + round), 0,
                     true, nullptr, false, 0, ZRString(), 0);
    }
    // Round r sets the highlight of the r-th record to r % 7, so only records 0 to 19 get one; the
    // rest are expected to keep -1.
    db.setHighlight(ids[static_cast<size_t>(round)], round % 7);
  }
  ASSERT_EQ(db.getTrackCount(), kTracks);
  for (int i = 0; i < kTracks; ++i) {
    TZRDatabaseTrack t;
    // Records are looked up by path after the packing, so the lookup by path must survive it too.
    ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, ZRString("/music/" + std::to_string(i) + ".mp3"), &t)) << i;
    EXPECT_EQ(t.id, ids[static_cast<size_t>(i)]);
    EXPECT_EQ(t.tags[kTagTitle], ZRString("Title " + std::to_string(i)));
    EXPECT_EQ(t.tags[kTagComment], ZRString(std::string(2000, static_cast<char>('a' + i % 26))));
    EXPECT_EQ(t.tags[kTagBpm], ZRString("119.0"));
    EXPECT_EQ(t.playCount, 20);
    EXPECT_EQ(t.highlight, i < 20 ? i % 7 : -1);
  }
}

// Loading a library file over the same records again and again replaces
// every record; the waste is packed away in the middle of those loads, and
// every record read before and after must come through.
TEST(StoredTrackTest, RepeatedLoadsOverTheSameRecordsKeepThemWhole) {
  orvel_test::TempDir dir;
  const ZRString path(dir.file("database.xml"));
  // 1500 comments of 2500 bytes are about 3.75 MB of text per load, so repeated loads pile up
  // replaced records.
  constexpr int kTracks = 1500;
  const auto comment = [](int i) { return std::string(2500, static_cast<char>('a' + i % 26)); };
  {
    ZRDatabase db;
    for (int i = 0; i < kTracks; ++i) {
      TZRDatabaseTrack t;
      t.tags[kTagFileName] = ZRString("/music/" + std::to_string(i) + ".mp3");
      t.tags[kTagComment] = ZRString(comment(i));
      // The cue value i + 1 differs for each record, so a record mixed up with another shows a
      // wrong cue.
      t.cues[i % 16] = i + 1;
      db.addOrUpdate(&t);
    }
    ASSERT_TRUE(db.save(path, false));
  }
  ZRDatabase db;
  for (int load = 0; load < 4; ++load) {
    ASSERT_TRUE(db.load(path, nullptr, nullptr)) << load;
    ASSERT_EQ(db.getTrackCount(), kTracks);
    // Every seventh record is checked, about 215 per load.
    for (int i = 0; i < kTracks; i += 7) {
      TZRDatabaseTrack t;
      ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, ZRString("/music/" + std::to_string(i) + ".mp3"), &t));
      EXPECT_EQ(t.tags[kTagComment], ZRString(comment(i)));
      EXPECT_EQ(t.cues[i % 16], i + 1);
    }
  }
}

}  // namespace
