/*
 * Checks the track library. It covers the reset values of a fresh record, adding records and
 * finding them by id or by file path, updating a played or analysed track, the history and
 * collection lists that such an update feeds, merging an edited copy, dropping records whose files
 * are gone, highlights, and byte-exact path matching. Each test builds its own ZRDatabase, so no
 * state passes between tests. Lists come from ScopedList bound to that database. History and
 * collection lists are set on the database and set back to nullptr before the test's lists go out
 * of scope.
 */
#include "database/zr_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "database/list_test_support.h"
#include "support/test_support.h"

namespace {

using orvel_test::makeTrack;
using orvel_test::rowIds;
using orvel_test::rowOf;
using orvel_test::ScopedList;

// A default-constructed record marks its numeric fields, cue-out point, loop slots and genre slots
// as unset with -1 rather than 0.
TEST(ZRDatabaseTest, NewRecordHoldsResetValues) {
  TZRDatabaseTrack t;
  EXPECT_EQ(t.id, -1);
  EXPECT_EQ(t.durationMs, -1);
  EXPECT_EQ(t.mediaType, -1);
  EXPECT_EQ(t.cueOut, -1);
  EXPECT_FLOAT_EQ(t.suggestedBpm, -1.0f);
  EXPECT_EQ(t.loops[7].in, -1);
  EXPECT_EQ(t.genres[2], -1);

  // Fields of both kinds are filled so that the two resetTrack modes can be told apart.
  t.bpm = 120;
  t.tags[kTagTitle] = "x";
  t.stripe = "AB-00000001";
  t.searchText = "keep";
  // With false, numeric state such as bpm goes back to 0, while the tags and the stripe are kept.
  ZRDatabase::resetTrack(&t, false);
  EXPECT_EQ(t.bpm, 0);
  EXPECT_EQ(t.tags[kTagTitle], ZRString("x"));
  EXPECT_EQ(t.stripe, ZRString("AB-00000001"));
  // With true, the tags and the stripe are cleared as well, but searchText survives both calls.
  ZRDatabase::resetTrack(&t, true);
  EXPECT_TRUE(t.tags[kTagTitle].empty());
  EXPECT_TRUE(t.stripe.empty());
  EXPECT_EQ(t.searchText, ZRString("keep"));
}

// addOrUpdate gives each new record a fresh id and writes that id back into the record passed in.
// A null record yields -1.
TEST(ZRDatabaseTest, AddAndLookUpByIdAndPath) {
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack("/music/a.mp3", "A");
  TZRDatabaseTrack b = makeTrack("/music/b.mp3", "B");
  const int idA = db.addOrUpdate(&a);
  const int idB = db.addOrUpdate(&b);
  EXPECT_EQ(a.id, idA);
  EXPECT_NE(idA, idB);
  EXPECT_EQ(db.addOrUpdate(nullptr), -1);

  TZRDatabaseTrack out;
  ASSERT_TRUE(db.getTrackIdData(idB, &out));
  EXPECT_EQ(out.tags[kTagArtist], ZRString("B"));
  // With id -1 the lookup goes by file path. The match is exact, so a path that differs only in
  // case finds nothing. A null output makes the call fail even when the path exists.
  ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, "/music/a.mp3", &out));
  EXPECT_EQ(out.id, idA);
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, "/music/A.mp3", &out));  // case-sensitive
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, "/music/a.mp3", nullptr));
  // An id that was never handed out reports false.
  EXPECT_FALSE(db.getTrackIdData(999, &out));

  // Storing with an existing id replaces the record.
  a.tags[kTagArtist] = "A2";
  EXPECT_EQ(db.addOrUpdate(&a), idA);
  ASSERT_TRUE(db.getTrackIdData(idA, &out));
  EXPECT_EQ(out.tags[kTagArtist], ZRString("A2"));
  EXPECT_EQ(db.getTrackCount(), 2);

  // getTrackIdDataUnsafe hands back a pointer instead of filling a copy, and the test brackets it
  // with the read lock. An unknown id gives nullptr.
  db.lockDatabaseForReading();
  EXPECT_NE(db.getTrackIdDataUnsafe(idA, true), nullptr);
  EXPECT_EQ(db.getTrackIdDataUnsafe(12345, false), nullptr);
  db.unlockDatabaseForReading();
}

// updateTrack finds the record by file path and folds in the tempo, duration, play, key, gain,
// singer and key-adjust values passed to it.
TEST(ZRDatabaseTest, UpdateTrackByPath) {
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack("/music/a.mp3", "A");
  a.tags[kTagKey] = "old";
  const int id = db.addOrUpdate(&a);
  // A list showing the track is marked for redrawing on each update.
  ScopedList shown(&db);
  shown->addLine(rowOf(id), -1, false);
  ScopedList history(&db, ZRList::kTypeHistory, "history");
  // rowsDirty counts how many checks found the shown list waiting for a refresh. The first check
  // and the reset discard whatever addLine itself asked for, so later counts come only from
  // updateTrack.
  int rowsDirty = 0;
  const auto countDirty = [&] { rowsDirty += shown->needsRefresh() ? 1 : 0; };
  countDirty();
  rowsDirty = 0;

  // A path that no record has changes nothing, so the shown list is not marked.
  db.updateTrack("/music/nothere.mp3", 128, 1000, true, "Am", true, 1.0f, "", 0.0f);
  countDirty();
  EXPECT_EQ(rowsDirty, 0);

  // The bpm tag is the value rounded to one decimal, so 127.96 shows as 128.0. The duration of
  // 185000 ms is 185 s, which is 3 min 5 s, giving 03:05. A play sets the count, the session flag
  // and the play time.
  db.updateTrack("/music/a.mp3", 127.96f, 185000, true, "zz", true, -3.5f, "", 0.0f);
  TZRDatabaseTrack out;
  ASSERT_TRUE(db.getTrackIdData(id, &out));
  EXPECT_FLOAT_EQ(out.bpm, 127.96f);
  EXPECT_EQ(out.tags[kTagBpm], ZRString("128.0"));
  EXPECT_EQ(out.tags[kTagTime], ZRString("03:05"));
  EXPECT_EQ(out.playCount, 1);
  EXPECT_TRUE(out.playedInSession);
  EXPECT_GT(out.dtPlayed, 0);
  EXPECT_EQ(out.pitchKey, 0);  // unknown key text
  // Key text that yields no pitch key also leaves the stored key tag as it was.
  EXPECT_EQ(out.tags[kTagKey], ZRString("old"));
  EXPECT_TRUE(out.pgainValid);
  EXPECT_FLOAT_EQ(out.pgain, -3.5f);
  countDirty();
  EXPECT_EQ(rowsDirty, 1);
  EXPECT_EQ(history->getCount(), 0);  // no history list set

  // Once a history list is set, each play appends one row that carries the singer and the key
  // adjustment, and the list's changed callback fires once.
  db.setHistoryList(history.get());
  orvel_test::CallbackCounter::calls() = 0;
  history->setListChangedCallback(&orvel_test::CallbackCounter::callback);
  // This time the key text Am is recognised, so the pitch key is set and the key tag is rewritten.
  db.updateTrack("/music/a.mp3", 0, 0, true, "Am", false, 0, "singer", 1.5f);
  ASSERT_TRUE(db.getTrackIdData(id, &out));
  EXPECT_EQ(out.playCount, 2);
  EXPECT_EQ(out.pitchKey, 13);
  EXPECT_FALSE(out.tags[kTagKey].empty());
  ASSERT_EQ(rowIds(history.get()), std::vector<int32_t>{id});
  EXPECT_EQ(orvel_test::CallbackCounter::calls(), 1);
  TZRListTrack played;
  ASSERT_TRUE(history->getRowData(0, &played));
  EXPECT_EQ(played.singerName, ZRString("singer"));
  EXPECT_FLOAT_EQ(played.keyAdjust, 1.5f);
  // The row's added time equals the record's play time.
  EXPECT_EQ(played.added, out.dtPlayed);
  EXPECT_FALSE(played.marked);
  // Cleared before the history list goes out of scope.
  db.setHistoryList(nullptr);
}

// With a collection list set, a played track joins it once. An analysis-only update adds nothing,
// a track already there is not added again even while a filter hides it, and repeated plays add a
// track only once.
TEST(ZRDatabaseTest, APlayedTrackJoinsTheCollectionOnce) {
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack("/music/a.mp3", "A");
  TZRDatabaseTrack b = makeTrack("/music/b.mp3", "B");
  const int32_t idA = db.addOrUpdate(&a);
  const int32_t idB = db.addOrUpdate(&b);
  ScopedList collection(&db, ZRList::kTypeCollection, "collection");
  collection->addLine(rowOf(idB), -1, false);
  // A filter hiding every row: b is still in the collection and must not come twice.
  collection->filter(nullptr, 99, 0, 0, 0, 0, "", "", false, -1, -1, false);
  ASSERT_EQ(collection->getCount(), 0);
  db.setCollectionList(collection.get());

  db.updateTrack("/music/a.mp3", 120, 1000, false, "", false, 0, "", 0);  // analysed, not played
  db.updateTrack("/music/b.mp3", 0, 0, true, "", false, 0, "", 0);
  db.updateTrack("/music/a.mp3", 0, 0, true, "", false, 0, "", 0);
  db.updateTrack("/music/a.mp3", 0, 0, true, "", false, 0, "", 0);
  // Once filtering ends, the rows read b and then a: b from before, and a from its first play.
  collection->endFiltering(true);
  EXPECT_EQ(rowIds(collection.get()), (std::vector<int32_t>{idB, idA}));
  // Without a collection list, a further play adds no row.
  db.setCollectionList(nullptr);
  db.updateTrack("/music/a.mp3", 0, 0, true, "", false, 0, "", 0);
  EXPECT_EQ(collection->getCount(), 2);
}

// updateTrackMerge copies data from a record with a known id into the stored one.
TEST(ZRDatabaseTest, UpdateTrackMerge) {
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack("/music/a.mp3", "A");
  a.durationMs = 1000;
  const int id = db.addOrUpdate(&a);

  TZRDatabaseTrack copy = a;
  copy.bpm = 100;
  copy.durationMs = 61000;
  copy.cues[3] = 4410;
  copy.loops[1] = {100, 200};
  copy.cueIn = 0;
  copy.cueOut = 88200;
  copy.eqLow = -150;  // not taken
  copy.eqMid = -6;
  copy.currentCue = 16;
  copy.stripe = "0A-0000000B";
  // Bpm 100 rewrites its tag as 100.0, and 61000 ms gives 01:01. Cues, loops and cue points are
  // taken. eqLow at -150 is not taken and stays 0, while eqMid -6 is. currentCue 16 is stored as
  // 0, and the stripe is copied.
  db.updateTrackMerge(&copy, false);
  TZRDatabaseTrack out;
  ASSERT_TRUE(db.getTrackIdData(id, &out));
  EXPECT_EQ(out.tags[kTagBpm], ZRString("100.0"));
  EXPECT_EQ(out.tags[kTagTime], ZRString("01:01"));
  EXPECT_EQ(out.cues[3], 4410);
  EXPECT_EQ(out.loops[1].out, 200);
  EXPECT_EQ(out.cueOut, 88200);
  EXPECT_EQ(out.eqLow, 0);
  EXPECT_EQ(out.eqMid, -6);
  EXPECT_EQ(out.currentCue, 0);
  EXPECT_EQ(out.stripe, ZRString("0A-0000000B"));

  // currentCue -1 is taken as given, but an empty stripe does not overwrite the stored one.
  copy.currentCue = -1;
  copy.stripe = "";
  db.updateTrackMerge(&copy, false);
  ASSERT_TRUE(db.getTrackIdData(id, &out));
  EXPECT_EQ(out.currentCue, -1);
  EXPECT_EQ(out.stripe, ZRString("0A-0000000B"));

  copy.id = 4242;  // unknown: ignored
  db.updateTrackMerge(&copy, false);
  // A null record is accepted without any visible effect.
  db.updateTrackMerge(nullptr, false);
}

// A track whose file is missing is removed and counted. A path ending in $ is kept without any
// file being looked for, and so is a file that exists on disk.
TEST(ZRDatabaseTest, RemoveDeadFilesKeepsDollarPathsAndExistingFiles) {
  orvel_test::TempDir dir;
  const std::string existing = dir.file("here.wav");
  ASSERT_TRUE(orvel_test::writeFile(existing, "x"));
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack(existing, "A");
  TZRDatabaseTrack b = makeTrack(dir.file("gone.wav"), "B");
  TZRDatabaseTrack c = makeTrack("---$", "C");
  db.addOrUpdate(&a);
  const int idB = db.addOrUpdate(&b);
  db.addOrUpdate(&c);
  // Every list of this library loses the rows of the dropped track.
  ScopedList one(&db);
  ScopedList two(&db);
  // An empty karaoke slot names no track on purpose and stays.
  for (const int id : {a.id, idB, c.id, idB, -1}) one->addLine(rowOf(id), -1, false);
  two->addLine(rowOf(a.id), -1, false);
  // Both cursors start on row 0. The list that loses rows has its cursor reset to -1, while the
  // list that loses none keeps it.
  one->setMainCursor(0, false);
  two->setMainCursor(0, false);
  // Only b's file is missing, so one record goes, and both of its rows in the first list go with
  // it.
  EXPECT_EQ(db.removeDeadFiles(), 1);
  EXPECT_EQ(rowIds(one.get()), (std::vector<int32_t>{a.id, c.id, -1}));
  EXPECT_EQ(one->getMainCursor(), -1);
  EXPECT_EQ(rowIds(two.get()), std::vector<int32_t>{a.id});
  EXPECT_EQ(two->getMainCursor(), 0);  // lost nothing
  TZRDatabaseTrack out;
  EXPECT_FALSE(db.getTrackIdData(idB, &out));
  // The removed record is gone from the path lookup as well as from the id lookup.
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, ZRString(dir.file("gone.wav")), &out));
  EXPECT_TRUE(db.getTrackIdOnlyIfFound(-1, "---$", &out));
}

// Looking for the files takes as long as the disk (an unplugged drive, a large library): meanwhile the
// library stays readable and writable from other threads, and a record moved to another file during the
// scan is kept, since its new file was not looked for.
TEST(ZRDatabaseTest, RemoveDeadFilesLooksForFilesWithoutHoldingTheLibrary) {
  orvel_test::TempDir dir;
  ZRDatabase db;
  TZRDatabaseTrack gone = makeTrack(dir.file("gone.wav"), "Gone");
  TZRDatabaseTrack moved = makeTrack(dir.file("moved.wav"), "Moved");
  const int idGone = db.addOrUpdate(&gone);
  const int idMoved = db.addOrUpdate(&moved);
  const std::string movedTo = dir.file("found again.wav");
  ASSERT_TRUE(orvel_test::writeFile(movedTo, "x"));
  bool changedDuringTheScan = false;
  // setFileCheck replaces the disk lookup. Here every file is reported missing, and the first
  // check starts another thread that reads and moves a record. If removeDeadFiles held the library
  // during the checks, that thread would block and the ten-second wait would fail.
  db.setFileCheck([&](const ZRString&) {
    if (changedDuringTheScan) return false;
    changedDuringTheScan = true;
    // Another thread reads the library and moves a record while this scan looks for files.
    auto other = std::async(std::launch::async, [&] {
      TZRDatabaseTrack record;
      if (!db.getTrackIdData(idMoved, &record)) return false;
      record.tags[kTagFileName] = ZRString(movedTo);
      db.addOrUpdate(&record);
      // A count of 2 shows that the move replaced the record rather than adding one.
      return db.getTrackCount() == 2;
    });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the library was held while the files were looked for";
    EXPECT_TRUE(other.get());
    return false;
  });
  // Both checks answered missing, yet only one record is removed, because the moved one now names
  // a file that the scan did not check.
  EXPECT_EQ(db.removeDeadFiles(), 1);
  TZRDatabaseTrack out;
  EXPECT_FALSE(db.getTrackIdData(idGone, &out));
  ASSERT_TRUE(db.getTrackIdData(idMoved, &out));
  EXPECT_EQ(out.tags[kTagFileName], ZRString(movedTo));
}

// setHighlight with an id no record has is ignored, and the known record keeps highlight 3.
TEST(ZRDatabaseTest, SetHighlightIgnoresUnknownIds) {
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack("/a", "A");
  const int id = db.addOrUpdate(&a);
  db.setHighlight(id, 3);
  db.setHighlight(999, 4);
  TZRDatabaseTrack out;
  ASSERT_TRUE(db.getTrackIdData(id, &out));
  EXPECT_EQ(out.highlight, 3);
}

}  // namespace

namespace {

// File names are told apart as the file system tells them apart: a localized
// comparison would take these pairs for one name and give both files one
// record.
TEST(ZRDatabaseTest, PathsThatDifferInAnyUnitAreDifferentTracks) {
  const char* const pairs[][2] = {
      {"/music/caf\xC3\xA9.mp3", "/music/cafe\xCC\x81.mp3"},  // composed and decomposed accent
      {"/music/a\x01"
       "b.mp3",
       "/music/ab.mp3"},  // an ignorable control character
  };
  for (const auto& pair : pairs) {
    // A fresh database for each pair keeps the counts of the two pairs apart.
    ZRDatabase db;
    TZRDatabaseTrack first = makeTrack(pair[0], "first");
    TZRDatabaseTrack second = makeTrack(pair[1], "second");
    // storeTrackIfNew gives each path its own id, and looking up the second path returns the
    // second record, not the first.
    const int idFirst = db.storeTrackIfNew(&first);
    const int idSecond = db.storeTrackIfNew(&second);
    EXPECT_NE(idFirst, idSecond);
    TZRDatabaseTrack found;
    ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, ZRString(pair[1]), &found));
    EXPECT_EQ(found.tags[kTagArtist], ZRString("second"));
    EXPECT_EQ(db.getTrackCount(), 2);
  }
}

}  // namespace
