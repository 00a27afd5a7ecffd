// Sorting, shuffling and filtering of list rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "database/list_test_support.h"
#include "database/zr_list_custom_sort.h"
#include "platform/text_icu.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using orvel_test::CallbackCounter;
using orvel_test::LogCapture;
using orvel_test::makeTrack;
using orvel_test::rowIds;
using orvel_test::rowOf;
using orvel_test::ScopedList;
using Ids = std::vector<int32_t>;

// ---- Sorting ----

struct SortCase {
  const char* name;
  int32_t field;
  bool ascending;
  // One row per value, in this order; null: a row whose track is not stored.
  std::vector<const char*> values;
  // The rows' original positions in their sorted order.
  std::vector<int> expected;
};

class ListSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(ListSortTest, OrdersRowsAndKeepsCursorsOnTheirRows) {
  const SortCase& c = GetParam();
  ZRDatabase db;
  ScopedList list(&db);
  Ids ids;
  for (size_t i = 0; i < c.values.size(); ++i) {
    if (!c.values[i]) {
      ids.push_back(1000);
    } else {
      TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(i), "");
      t.tags[c.field] = ZRString(c.values[i]);
      ids.push_back(db.addOrUpdate(&t));
    }
    list->addLine(rowOf(ids.back()), -1, false);
  }
  // The cursors sit on the first and the last row; after the sort they are
  // where those rows went.
  const int32_t last = static_cast<int32_t>(ids.size()) - 1;
  list->setMainCursor(0, false);
  list->setNextCursor(last);
  CallbackCounter::calls() = 0;
  list->setListChangedCallback(&CallbackCounter::callback);

  list->sort(c.field, c.ascending);

  Ids expected;
  for (const int i : c.expected) expected.push_back(ids[i]);
  EXPECT_EQ(rowIds(list.get()), expected);
  TZRListTrack row;
  ASSERT_TRUE(list->getRowData(list->getMainCursor(), &row));
  EXPECT_EQ(row.trackId, ids[0]);
  EXPECT_EQ(row.sortTag, 0);
  ASSERT_TRUE(list->getRowData(list->getNextCursor(), &row));
  EXPECT_EQ(row.trackId, ids[last]);
  EXPECT_EQ(list->getSortField(), c.field);
  EXPECT_EQ(list->getSortDirection(), c.ascending ? 1 : -1);
  EXPECT_EQ(CallbackCounter::calls(), 1);
  EXPECT_TRUE(list->canResetSortOrder());

  // The list's order is the comparison's: a plain sort of the same rows with
  // ZRListCustomSort agrees.
  std::vector<TZRListTrack> rows;
  for (const int32_t id : ids) rows.push_back(rowOf(id));
  db.lockDatabaseForReading();
  std::stable_sort(rows.begin(), rows.end(), ZRListCustomSort(&db, c.field, c.ascending ? 1 : -1));
  db.unlockDatabaseForReading();
  Ids plain;
  for (const TZRListTrack& r : rows) plain.push_back(r.trackId);
  EXPECT_EQ(plain, expected);
}

// abc and Abd differ in a letter, not in case; e and é differ by accent
// (which counts) and sort together before z.
const std::vector<const char*> kTitles = {"abc",
                                          "Abd",
                                          "\xC3\xA9t\xC3\xA9",
                                          "Ete",
                                          "zebra",
                                          "\xC3\x89"
                                          "clair",
                                          "ABC"};
const std::vector<const char*> kTempi = {"100.0", "99.5", "", "128.0", "99.5"};

const SortCase kSortCases[] = {
    {"TitleAccentsAndCase", kTagTitle, true, kTitles, {0, 6, 1, 5, 3, 2, 4}},
    {"TitleDescendingKeepsEqualRowsInOrder", kTagTitle, false, kTitles, {4, 2, 3, 5, 1, 0, 6}},
    {"TempoByNumber", kTagBpm, true, kTempi, {2, 1, 4, 0, 3}},
    {"TempoDescending", kTagBpm, false, kTempi, {3, 0, 1, 4, 2}},
    {"DurationAsText", kTagTime, true, {"10:00", "03:05", "9:59"}, {1, 0, 2}},
    {"YearWithEmptyValue", kTagYear, true, {"1999", "", "2001", "1985"}, {1, 3, 0, 2}},
    {"TrackNumberAsText", kTagTrack, true, {"2", "10", "1"}, {2, 1, 0}},
    {"MissingTrackSortsAsEmpty", kTagArtist, true, {"b", nullptr, "a"}, {1, 2, 0}},
};

// The row by its name in test listings (never its bytes).
void PrintTo(const SortCase& row, std::ostream* out) {
  *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Fields, ListSortTest, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

// How much of the sort order the library prepared before a list sorts.
enum class Prepared {
  kNothing,        // no preparation: the keys made as the records were stored
  kEverything,     // every record ranked
  kAllButChanged,  // some records stored or retitled after the preparation
  kAllButMissing,  // rows naming tracks the library does not store
};

struct PairwiseCase {
  const char* name;
  int32_t field;
  Prepared prepared;
};

class ListSortKeysTest : public ::testing::TestWithParam<PairwiseCase> {};

void PrintTo(const PairwiseCase& row, std::ostream* out) {
  *out << row.name;
}

// A list sorts by keys made once per text, or by the ranks the library
// prepared from them; its order must be the pairwise comparison's for texts
// whose keys are long or short, equal or one the start of another: accents
// precomposed and combining (equal), case, ß and ss, ignorable characters,
// digits, CJK, emoji, long shared beginnings.
TEST_P(ListSortKeysTest, OrderIsThePairwiseComparisonsInBothDirections) {
  const PairwiseCase& c = GetParam();
  const char* const pieces[] = {"",
                                "a",
                                "A",
                                "\xC3\xA1",
                                "a\xCC\x81",
                                "b",
                                "\xC3\x9F",
                                "ss",
                                "\xC5\x92",
                                "oe",
                                "-",
                                " ",
                                "1",
                                "10",
                                "2",
                                "\xC3\xA6",
                                "\xC3\x98",
                                "\xC2\xAD",
                                "\xE4\xB8\xAD",
                                "\xE6\x96\x87",
                                "\xF0\x9F\x98\x80",
                                "The Very Long Shared Beginning "};
  std::mt19937 random(7);
  const auto text = [&] {
    std::string made;
    for (uint32_t n = random() % 7; n > 0; --n) made += pieces[random() % std::size(pieces)];
    return made;
  };
  ZRDatabase db;
  ScopedList list(&db);
  std::vector<TZRListTrack> rows;
  // Long enough for the keys to be made by several threads.
  for (int i = 0; i < 45000; ++i) {
    TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(i), "", "");
    t.tags[c.field] = ZRString(text());
    rows.push_back(rowOf(db.addOrUpdate(&t)));
  }
  if (c.prepared != Prepared::kNothing) {
    db.prepareSortOrders();
    ASSERT_TRUE(db.waitForSortOrders(120000));
  }
  if (c.prepared == Prepared::kAllButChanged) {
    for (int i = 0; i < 300; ++i) {
      TZRDatabaseTrack t;
      ASSERT_TRUE(db.getTrackIdData(rows[static_cast<size_t>(i) * 97].trackId, &t));
      t.tags[c.field] = ZRString(text());
      db.addOrUpdate(&t);
      TZRDatabaseTrack added = makeTrack("/m/added" + std::to_string(i), "", "");
      added.tags[c.field] = ZRString(text());
      rows.push_back(rowOf(db.addOrUpdate(&added)));
    }
  }
  if (c.prepared == Prepared::kAllButMissing) {
    for (int i = 0; i < 5; ++i) rows.insert(rows.begin() + i * 1000, rowOf(900000 + i));
  }
  for (const int32_t direction : {1, -1}) {
    SCOPED_TRACE(direction);
    list->setContentFrom(&rows);
    list->sort(c.field, direction > 0);
    std::vector<TZRListTrack> plain = rows;
    db.lockDatabaseForReading();
    std::stable_sort(plain.begin(), plain.end(), ZRListCustomSort(&db, c.field, direction));
    db.unlockDatabaseForReading();
    Ids expected;
    for (const TZRListTrack& r : plain) expected.push_back(r.trackId);
    EXPECT_EQ(rowIds(list.get()), expected);
  }
}

const PairwiseCase kPairwiseCases[] = {
    {"TitleKeysAsStored", kTagTitle, Prepared::kNothing},
    {"TitleRanksPrepared", kTagTitle, Prepared::kEverything},
    {"TitleSomeStoredOrRetitledAfter", kTagTitle, Prepared::kAllButChanged},
    {"TitleRowsOfMissingTracks", kTagTitle, Prepared::kAllButMissing},
    {"ArtistRanksPrepared", kTagArtist, Prepared::kEverything},
    {"AlbumNeverPrepared", kTagAlbum, Prepared::kEverything},
};

INSTANTIATE_TEST_SUITE_P(Prepared, ListSortKeysTest, ::testing::ValuesIn(kPairwiseCases),
                         [](const ::testing::TestParamInfo<PairwiseCase>& info) { return info.param.name; });

// A list sorts by tempo reading each plain tempo text without a copy and
// ordering the numbers by their bits; its order must be the comparison's
// for every form a tempo text takes: plain decimals, equal values written
// alike or not, zero of either sign, negatives, no tempo, texts read only
// by the general reader (blanks, signs, exponents, words after the number,
// overlong), no number at all, and rows whose track is not stored.
TEST(ListTempoSortTest, OrderIsTheComparisonsForEveryFormOfTempo) {
  const char* const tempi[] = {
      "128.0", "128",    "128.00", "99.5",  "99.50",   "0",   "0.0", "-0",   "-0.0",  "-5.5",
      "",      " 120",   "+120",   "1e2",   "120 BPM", "abc", ".5",  "120.", "1.2.3", "12345678901234567",
      "1e400", "-1e400", "70.1",   "180.0", "7"};
  ZRDatabase db;
  ScopedList list(&db);
  std::vector<TZRListTrack> rows;
  std::mt19937 random(11);
  // Long enough for the tempi to be read by several threads.
  for (int i = 0; i < 45000; ++i) {
    TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(i), "", "");
    t.tags[kTagBpm] = ZRString(tempi[random() % std::size(tempi)]);
    rows.push_back(rowOf(db.addOrUpdate(&t)));
  }
  for (int i = 0; i < 5; ++i) rows.insert(rows.begin() + i * 9000, rowOf(900000 + i));
  for (const int32_t direction : {1, -1}) {
    SCOPED_TRACE(direction);
    list->setContentFrom(&rows);
    list->sort(kTagBpm, direction > 0);
    std::vector<TZRListTrack> plain = rows;
    db.lockDatabaseForReading();
    std::stable_sort(plain.begin(), plain.end(), ZRListCustomSort(&db, kTagBpm, direction));
    db.unlockDatabaseForReading();
    Ids expected;
    for (const TZRListTrack& r : plain) expected.push_back(r.trackId);
    EXPECT_EQ(rowIds(list.get()), expected);
  }
}

// Tricky titles, each a reason the fast orders could part from the
// collator's: the keys' first sixteen bytes are held apart from the rest,
// equal keys must keep the rows' order, and ranks, keys the library made and
// keys the sort made meet in one order.
const char* const kTrickyTitles[] = {
    // accents, precomposed and combining (equal), and case (ignored)
    "Caf\xC3\xA9", "Cafe\xCC\x81", "CAF\xC3\x89", "Cafe", "cafe", "\xC3\x89t\xC3\xA9", "Ete",
    "\xC3\x87"
    "a va",
    "Ca va",
    // numbers are texts: 10 before 2
    "1", "2", "10", "100", "Track 2", "Track 02", "Track 10",
    // empty, blank and punctuation
    "", " ", "-", "The End", "The-End", "Co\xC2\xADop", "Coop",
    // one the beginning of another
    "Love", "Love ", "Love Song",
    // other letters
    "\xC3\x9F", "ss", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x95\xD0\xBB\xD0\xBA\xD0\xB0",
    "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80",
    // differing only far beyond sixteen bytes of key: in a letter, in an
    // accent alone, in case alone (equal)
    "Love Night Dance Heart Fire Moon Sun A", "Love Night Dance Heart Fire Moon Sun B",
    "A long shared beginning of a title, resume", "A long shared beginning of a title, r\xC3\xA9sum\xC3\xA9",
    "A LONG SHARED BEGINNING OF A TITLE, RESUME"};

// Very long titles (hundreds of letters), equal but for their last one.
std::string trickyTitle(size_t i) {
  constexpr size_t kTable = std::size(kTrickyTitles);
  if (i % (kTable + 2) < kTable) return kTrickyTitles[i % (kTable + 2)];
  return std::string(400, 'x') + (i % (kTable + 2) == kTable ? "a" : "b");
}

// How the library stands when the list sorts.
enum class TrickyPath {
  kKeysAsStored,   // never prepared: the keys made as the records were stored
  kRanksPrepared,  // prepared before: the ranks
  kSortedAtOnce,   // sorted the moment the preparation starts: by the keys beside it
  kSomeRetitled,   // prepared, then some titles changed: prepared and made keys together
  kLoaded,         // read from a file: ranked while reading
  kLoadedBeside,   // read into a library with a record: the preparation ranks by the keys the load made
  kRecovered,      // read record by record from a damaged file: ranked while reading
};

struct TrickyCase {
  const char* name;
  TrickyPath path;
};

class ListSortTrickyTitlesTest : public ::testing::TestWithParam<TrickyCase> {};

void PrintTo(const TrickyCase& row, std::ostream* out) {
  *out << row.name;
}

// Every path orders the rows as a plain stable sort comparing the titles
// with the collator, in both directions; the list is long enough for the
// orders to be made in parts by several threads, and every title is on
// many rows, so equal titles keeping their rows' order is seen.
TEST_P(ListSortTrickyTitlesTest, OrderIsThePlainCollatorSort) {
  const TrickyCase& c = GetParam();
  const bool fromFile = c.path == TrickyPath::kLoaded || c.path == TrickyPath::kLoadedBeside ||
                        c.path == TrickyPath::kRecovered;
  orvel_test::TempDir dir;
  const std::string path = dir.file("database.xml");
  ZRDatabase db;
  ScopedList list(&db);
  std::vector<TZRListTrack> rows;
  std::vector<std::string> titleOf;  // by track id
  {
    ZRDatabase saved;
    ZRDatabase& made = fromFile ? saved : db;
    for (size_t i = 0; i < 60000; ++i) {
      TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(i), "", trickyTitle(i * 7919).c_str());
      const int32_t id = made.addOrUpdate(&t);
      ASSERT_EQ(static_cast<size_t>(id), titleOf.size());
      titleOf.push_back(trickyTitle(i * 7919));
      rows.push_back(rowOf(id));
    }
    if (fromFile) {
      ASSERT_TRUE(saved.save(ZRString(path), false));
    }
  }
  if (c.path == TrickyPath::kRecovered) {
    // Cut after the last track: the parser refuses the file, and every
    // track is read on its own.
    const std::string whole = orvel_test::readFile(path);
    ASSERT_TRUE(orvel_test::writeFile(path, whole.substr(0, whole.rfind("</tracks>"))));
  }
  if (c.path == TrickyPath::kLoadedBeside) {
    TZRDatabaseTrack t = makeTrack("/m/replaced by the file's record of the same id", "", "zzz");
    db.addOrUpdate(&t);
  }
  if (fromFile) {
    LogCapture log;
    ASSERT_TRUE(db.load(ZRString(path), nullptr, nullptr));
    // The file is large enough to be read in parts at once, each part
    // keying its own records, unless it is damaged.
    EXPECT_EQ(log.count("read in"), c.path == TrickyPath::kRecovered ? 0 : 1) << log.joined();
  }
  if (c.path == TrickyPath::kLoaded || c.path == TrickyPath::kRecovered) {
    EXPECT_EQ(db.loadReport().recovered, c.path == TrickyPath::kRecovered);
    EXPECT_EQ(db.getTrackCount(), static_cast<int>(rows.size()));
    // Ranked by the load itself, with no preparation after it.
    db.lockDatabaseForReading();
    const ZRStoredTrack* record = db.getTrackIdDataUnsafe(rows.back().trackId, true);
    const uint32_t rank = record ? record->sortRanks[ZRStoredTrack::orderedSlot(kTagTitle)] : 0;
    db.unlockDatabaseForReading();
    EXPECT_GT(rank, 0u);
    EXPECT_EQ(db.sortOrderCounts().started, 0u);
  }
  if (fromFile) {
    // The file's records got their keys as it was read, outside the
    // library's write lock, whose readers would wait for every key made
    // under it; only the record stored beside them got its keys stored.
    EXPECT_EQ(db.sortOrderCounts().keysMadeLocked, c.path == TrickyPath::kLoadedBeside ? 2u : 0u);
  }
  if (c.path == TrickyPath::kLoadedBeside) {
    ASSERT_TRUE(db.waitForSortOrders(120000));
  }
  std::shuffle(rows.begin(), rows.end(), std::mt19937(11));
  if (c.path == TrickyPath::kRanksPrepared || c.path == TrickyPath::kSomeRetitled) {
    db.prepareSortOrders();
    ASSERT_TRUE(db.waitForSortOrders(120000));
  }
  if (c.path == TrickyPath::kSomeRetitled) {
    for (size_t i = 0; i < rows.size(); i += 101) {
      const int32_t id = rows[i].trackId;
      titleOf[static_cast<size_t>(id)] = trickyTitle(static_cast<size_t>(id) + 1);
      ASSERT_TRUE(db.changeStoredTrack(
          id, [&](TZRDatabaseTrack& t) { t.tags[kTagTitle] = ZRString(titleOf[static_cast<size_t>(id)]); }));
    }
  }
  for (const int32_t direction : {1, -1}) {
    SCOPED_TRACE(direction);
    if (c.path == TrickyPath::kSortedAtOnce) db.prepareSortOrders();
    list->setContentFrom(&rows);
    list->sort(kTagTitle, direction > 0);
    std::vector<std::u16string> units;
    for (const std::string& title : titleOf) units.push_back(ZRString(title).utf16());
    std::vector<TZRListTrack> plain = rows;
    std::stable_sort(plain.begin(), plain.end(), [&](const TZRListTrack& a, const TZRListTrack& b) {
      return platformCollate(units[static_cast<size_t>(a.trackId)], units[static_cast<size_t>(b.trackId)],
                             true) *
                 direction <
             0;
    });
    Ids expected;
    for (const TZRListTrack& r : plain) expected.push_back(r.trackId);
    EXPECT_EQ(rowIds(list.get()), expected);
  }
}

const TrickyCase kTrickyCases[] = {
    {"KeysAsStored", TrickyPath::kKeysAsStored},
    {"RanksPrepared", TrickyPath::kRanksPrepared},
    {"SortedAtOnce", TrickyPath::kSortedAtOnce},
    {"SomeRetitled", TrickyPath::kSomeRetitled},
    {"Loaded", TrickyPath::kLoaded},
    {"LoadedBeside", TrickyPath::kLoadedBeside},
    {"Recovered", TrickyPath::kRecovered},
};

INSTANTIATE_TEST_SUITE_P(Paths, ListSortTrickyTitlesTest, ::testing::ValuesIn(kTrickyCases),
                         [](const ::testing::TestParamInfo<TrickyCase>& info) { return info.param.name; });

// A record's rank in the library's prepared order of field, read as a sort
// reads it (0: none).
uint32_t rankOf(ZRDatabase& db, int32_t id, int32_t field) {
  db.lockDatabaseForReading();
  const ZRStoredTrack* record = db.getTrackIdDataUnsafe(id, true);
  const uint32_t rank = record ? record->sortRanks[ZRStoredTrack::orderedSlot(field)] : 0;
  db.unlockDatabaseForReading();
  return rank;
}

TEST(LibrarySortOrdersTest, ALoadRanksTheRecordsAndAChangeKeepsARankUnlessItsTextChanged) {
  orvel_test::TempDir dir;
  const std::string path = dir.file("database.xml");
  {
    ZRDatabase saved;
    for (const char* title : {"b", "A", "c", "a"}) {
      TZRDatabaseTrack t = makeTrack(std::string("/m/") + title, "Artist", title);
      saved.addOrUpdate(&t);
    }
    ASSERT_TRUE(saved.save(ZRString(path), false));
  }
  ZRDatabase db;
  ASSERT_TRUE(db.load(ZRString(path), nullptr, nullptr));
  ASSERT_TRUE(db.waitForSortOrders(60000));
  const Ids ids = {0, 1, 2, 3};                                             // b, A, c, a as stored
  EXPECT_EQ(rankOf(db, ids[1], kTagTitle), rankOf(db, ids[3], kTagTitle));  // case does not count
  EXPECT_LT(rankOf(db, ids[3], kTagTitle), rankOf(db, ids[0], kTagTitle));
  EXPECT_LT(rankOf(db, ids[0], kTagTitle), rankOf(db, ids[2], kTagTitle));
  EXPECT_GT(rankOf(db, ids[1], kTagTitle), 0u);
  EXPECT_GT(rankOf(db, ids[0], kTagArtist), 0u);

  // A play and a tempo leave the texts: the ranks stay.
  const uint32_t rankB = rankOf(db, ids[0], kTagTitle);
  db.updateTrack(ZRString("/m/b"), 128.0f, 0, true, nullptr, false, 0, ZRString(), 0);
  EXPECT_EQ(rankOf(db, ids[0], kTagTitle), rankB);
  // A new title: no title rank until the next preparation; the artist's stays.
  ASSERT_TRUE(
      db.changeStoredTrack(ids[2], [](TZRDatabaseTrack& t) { t.tags[kTagTitle] = ZRString("0 first"); }));
  EXPECT_EQ(rankOf(db, ids[2], kTagTitle), 0u);
  EXPECT_GT(rankOf(db, ids[2], kTagArtist), 0u);

  ScopedList list(&db);
  for (const int32_t id : ids) list->addLine(rowOf(id), -1, false);
  list->sort(kTagTitle, true);
  EXPECT_EQ(rowIds(list.get()), (Ids{ids[2], ids[1], ids[3], ids[0]}));

  db.prepareSortOrders();
  ASSERT_TRUE(db.waitForSortOrders(60000));
  EXPECT_GT(rankOf(db, ids[2], kTagTitle), 0u);
  EXPECT_LT(rankOf(db, ids[2], kTagTitle), rankOf(db, ids[1], kTagTitle));
  list->sort(kTagTitle, false);
  EXPECT_EQ(rowIds(list.get()), (Ids{ids[0], ids[1], ids[3], ids[2]}));
}

// A list sort holds the preparation back (it takes no further records while
// held, a second at a time) and lets it go on when it is done.
TEST(LibrarySortOrdersTest, AHeldPreparationWaitsForTheRelease) {
  ZRDatabase db;
  for (int i = 0; i < 5000; ++i) {
    TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(i), "Artist", std::to_string(i % 97).c_str());
    db.addOrUpdate(&t);
  }
  db.holdSortOrders();
  db.prepareSortOrders();
  EXPECT_FALSE(db.waitForSortOrders(300));
  EXPECT_EQ(rankOf(db, 0, kTagTitle), 0u);
  db.releaseSortOrders();
  ASSERT_TRUE(db.waitForSortOrders(60000));
  EXPECT_GT(rankOf(db, 0, kTagTitle), 0u);
  EXPECT_GT(rankOf(db, 0, kTagArtist), 0u);
}

// What a large list ranked by the library holds beside its ranked rows.
enum class UnrankedRow {
  kRotationSlot,    // an empty rotation slot (track id -1)
  kTrackNotStored,  // a row naming a track the library does not store
  kRetitled,        // a stored record retitled after the records were ranked
};

struct AskCase {
  const char* name;
  UnrankedRow row;
  uint64_t preparations;  // started by the sorts
};

class ListSortAsksForRanksTest : public ::testing::TestWithParam<AskCase> {};

void PrintTo(const AskCase& row, std::ostream* out) {
  *out << row.name;
}

// Ranks the records of a library of n tracks (many titles on many records
// each) and returns a row of each.
std::vector<TZRListTrack> rankedLibrary(ZRDatabase& db, int n) {
  std::vector<TZRListTrack> rows;
  for (int i = 0; i < n; ++i) {
    TZRDatabaseTrack t =
        makeTrack("/m/" + std::to_string(i), "Artist", std::to_string((i * 7919) % 997).c_str());
    rows.push_back(rowOf(db.addOrUpdate(&t)));
  }
  db.prepareSortOrders();
  EXPECT_TRUE(db.waitForSortOrders(60000));
  return rows;
}

// A sort asks the library to rank its records only for a stored record
// without its rank, and only once: rows that can never have a rank ask for
// nothing, however often the list is sorted, and sort by the ranks beside
// the others, in the order of the plain comparison.
TEST_P(ListSortAsksForRanksTest, OnlyAStoredRecordWithoutItsRankAsksForAPreparation) {
  const AskCase& c = GetParam();
  ZRDatabase db;
  ScopedList list(&db);
  std::vector<TZRListTrack> rows = rankedLibrary(db, 6000);
  switch (c.row) {
    case UnrankedRow::kRotationSlot:
      rows.insert(rows.begin() + 100, rowOf(-1));
      break;
    case UnrankedRow::kTrackNotStored:
      rows.insert(rows.begin() + 100, rowOf(900000));
      break;
    case UnrankedRow::kRetitled:
      ASSERT_TRUE(db.changeStoredTrack(rows[100].trackId,
                                       [](TZRDatabaseTrack& t) { t.tags[kTagTitle] = ZRString("0 first"); }));
      break;
  }
  const uint64_t before = db.sortOrderCounts().started;
  for (const int32_t direction : {1, -1, 1}) {
    SCOPED_TRACE(direction);
    list->setContentFrom(&rows);
    list->sort(kTagTitle, direction > 0);
    std::vector<TZRListTrack> plain = rows;
    db.lockDatabaseForReading();
    std::stable_sort(plain.begin(), plain.end(), ZRListCustomSort(&db, kTagTitle, direction));
    db.unlockDatabaseForReading();
    Ids expected;
    for (const TZRListTrack& r : plain) expected.push_back(r.trackId);
    EXPECT_EQ(rowIds(list.get()), expected);
  }
  ASSERT_TRUE(db.waitForSortOrders(60000));
  EXPECT_EQ(db.sortOrderCounts().started - before, c.preparations);
}

const AskCase kAskCases[] = {
    {"RotationSlot", UnrankedRow::kRotationSlot, 0},
    {"TrackNotStored", UnrankedRow::kTrackNotStored, 0},
    {"StoredRecordRetitled", UnrankedRow::kRetitled, 1},
};

INSTANTIATE_TEST_SUITE_P(Rows, ListSortAsksForRanksTest, ::testing::ValuesIn(kAskCases),
                         [](const ::testing::TestParamInfo<AskCase>& info) { return info.param.name; });

// While files are being added, the records still to come would miss a
// preparation: a sort then asks for none, and the first sort after the
// additions asks for one.
TEST(LibrarySortOrdersTest, NoPreparationIsAskedForWhileFilesAreBeingAdded) {
  orvel_test::TempDir dir;
  const std::string file = dir.file("added.wav");
  ASSERT_TRUE(orvel_test::writeWav16(file, std::vector<int16_t>(4410 * 2, 0), 2, 44100));
  ZRDatabase db;
  ScopedList list(&db);
  std::vector<TZRListTrack> rows = rankedLibrary(db, 6000);
  TZRDatabaseTrack late = makeTrack("/m/late", "Artist", "late");
  rows.push_back(rowOf(db.addOrUpdate(&late)));
  list->setContentFrom(&rows);
  const uint64_t before = db.sortOrderCounts().started;

  // The adding thread cannot store the file's record while this thread
  // reads the library: the addition stays pending through both sorts.
  db.lockDatabaseForReading();
  db.addFile(ZRString(file), list.get());
  list->sort(kTagTitle, true);
  list->sort(kTagTitle, false);
  db.unlockDatabaseForReading();
  EXPECT_EQ(db.sortOrderCounts().started, before);

  ASSERT_TRUE(db.waitUntilAddingIsDone(20000));
  EXPECT_EQ(db.getTrackCount(), 6002);
  list->sort(kTagTitle, true);
  ASSERT_TRUE(db.waitForSortOrders(60000));
  EXPECT_EQ(db.sortOrderCounts().started, before + 1);
  list->sort(kTagTitle, false);
  EXPECT_EQ(db.sortOrderCounts().started, before + 1);
}

class ListOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 50; ++i) {
      TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(i), "", std::to_string((i * 37) % 50).c_str());
      t.tags[kTagBpm] = ZRString::format("%.1f", 80.0 + (i * 13) % 50);
      ids.push_back(db.addOrUpdate(&t));
      list->addLine(rowOf(ids.back()), -1, false);
    }
    CallbackCounter::calls() = 0;
    list->setListChangedCallback(&CallbackCounter::callback);
  }
  ZRDatabase db;
  ScopedList list{&db};
  Ids ids;
};

TEST_F(ListOrderTest, ResetSortOrderRestoresTheOrderBeforeTheFirstSort) {
  list->resetSortOrder();  // nothing saved yet
  EXPECT_EQ(CallbackCounter::calls(), 0);
  EXPECT_FALSE(list->canResetSortOrder());

  list->sort(kTagTitle, true);
  EXPECT_NE(rowIds(list.get()), ids);
  list->shuffle();
  list->sort(kTagBpm, false);
  list->resetSortOrder();
  EXPECT_EQ(rowIds(list.get()), ids);
  EXPECT_FALSE(list->canResetSortOrder());
  EXPECT_EQ(list->getSortField(), kTagBpm);  // the sort state stays
  EXPECT_EQ(CallbackCounter::calls(), 4);
}

TEST_F(ListOrderTest, ShuffleKeepsEveryRowAndCanBeUndone) {
  list->setMainCursor(7, false);
  list->shuffle();
  EXPECT_TRUE(list->canResetSortOrder());
  Ids shuffled = rowIds(list.get());
  EXPECT_NE(shuffled, ids);  // 1 in 50! to fail
  EXPECT_EQ(list->getMainCursor(), 7);
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, ids);
  list->resetSortOrder();
  EXPECT_EQ(rowIds(list.get()), ids);
}

TEST_F(ListOrderTest, MarkCountFollowsTheRestoredRows) {
  list->sort(kTagTitle, true);
  list->insert(3, 1);
  list->insert(4, 1);
  EXPECT_EQ(list->getTotalInserted(), 2);
  list->resetSortOrder();  // the saved rows were taken before the marks
  EXPECT_EQ(list->getTotalInserted(), 0);
  EXPECT_EQ(list->getFirstInsertedLine(), -1);
}

// Rows moved one by one after a sort go back to their places with the
// rest; a row keeps what was changed in it since, and takes its mark from
// the time the order was saved.
TEST_F(ListOrderTest, ResetAfterMovesAndChangesRestoresTheOrderAndTheMarksOfThen) {
  list->insert(5, 1);  // marked before the first sort: marked again after the reset
  list->sort(kTagTitle, false);
  list->dragUp(10);
  list->dragBottom(0);
  list->shuffle();
  list->dragTop(20);
  list->dragDown(3);
  list->sort(kTagBpm, true);
  // The marks changed after the sort (row 5's cleared, another set) are
  // those of the saved order again after the reset.
  list->insertAll(true);
  list->insert(0, 1);
  list->setSingerName(7, ZRString("Kim"), 2.0f);
  TZRListTrack renamed;
  ASSERT_TRUE(list->getRowData(7, &renamed));

  list->resetSortOrder();
  EXPECT_EQ(rowIds(list.get()), ids);
  EXPECT_EQ(list->getTotalInserted(), 1);
  EXPECT_EQ(list->getFirstInsertedLine(), 5);
  EXPECT_EQ(list->getLastInsertedLine(), 5);
  const auto at = std::find(ids.begin(), ids.end(), renamed.trackId) - ids.begin();
  TZRListTrack row;
  ASSERT_TRUE(list->getRowData(static_cast<int32_t>(at), &row));
  EXPECT_EQ(row.singerName, ZRString("Kim"));
  EXPECT_FALSE(list->canResetSortOrder());
}

// A list long enough for its rows to be moved by several threads: each row
// keeps everything it carries (a singer's name too long to be held inside
// the text, further songs, key, mark) through sorts by tempo and title, a
// shuffle and the reset, which brings back the first order and its marks.
TEST(ListLongOrderTest, RowsKeepTheirOwnFieldsThroughSortsShuffleAndReset) {
  ZRDatabase db;
  ScopedList list(&db);
  std::vector<TZRListTrack> rows;
  for (int i = 0; i < 90000; ++i) {
    TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(i), "", std::to_string((i * 7919) % 1000).c_str());
    t.tags[kTagBpm] = ZRString::format("%.1f", 80.0 + (i * 13) % 97);
    TZRListTrack row = rowOf(db.addOrUpdate(&t));
    row.singerName = ZRString::format("Singer number %d of the long night's rotation", i);
    row.additionalTracks.assign(static_cast<size_t>(i % 3), TZRAdditionalTrack{i, 0.5f});
    row.keyAdjust = static_cast<float>(i % 5);
    row.marked = i % 11 == 0;
    rows.push_back(row);
  }
  list->setContentFrom(&rows);
  const auto expectRowsIntact = [&] {
    TZRListTrack row;
    int marked = 0;
    for (int32_t at = 0; at < list->getCount(); ++at) {
      ASSERT_TRUE(list->getRowData(at, &row));
      const int i = std::stoi(row.singerName.utf8().substr(14));
      ASSERT_EQ(row.trackId, rows[static_cast<size_t>(i)].trackId) << at;
      ASSERT_EQ(row.additionalTracks.size(), static_cast<size_t>(i % 3)) << at;
      ASSERT_EQ(row.keyAdjust, static_cast<float>(i % 5)) << at;
      marked += row.marked ? 1 : 0;
    }
    EXPECT_EQ(marked, (90000 + 10) / 11);
  };
  list->sort(kTagBpm, true);
  expectRowsIntact();
  list->sort(kTagTitle, false);
  expectRowsIntact();
  list->shuffle();
  expectRowsIntact();
  list->resetSortOrder();
  Ids first;
  for (const TZRListTrack& r : rows) first.push_back(r.trackId);
  EXPECT_EQ(rowIds(list.get()), first);
  expectRowsIntact();
  TZRListTrack row;
  for (int32_t at = 0; at < list->getCount(); at += 11) {
    ASSERT_TRUE(list->getRowData(at, &row));
    EXPECT_TRUE(row.marked) << at;
  }
}

TEST_F(ListOrderTest, AddingOrRemovingDropsTheSavedOrder) {
  list->sort(kTagTitle, true);
  list->addLine(rowOf(ids[0]), 0, false);
  EXPECT_FALSE(list->canResetSortOrder());
  list->shuffle();
  list->remove(0, false);
  EXPECT_FALSE(list->canResetSortOrder());
  list->sort(99, true);  // no such field: nothing
  EXPECT_FALSE(list->canResetSortOrder());
}

// ---- Filtering ----

// Five tracks:     media  genres   year  tempo   artist album  new  added
//   0               audio  17       1999  100.0   Anna   Blue   -    1000
//   1               video  5        2005  128.0   anna   Red    new  2000
//   2               kara.  5, 17    -     -       Bob    blue   -    -1
//   3               audio  -        2010  140.0   Éva    -      new  3000
//   4               video  80       1985  99.5    Eva    Green  -    4000
class ListFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct Row {
      int media;
      std::vector<int32_t> genres;
      const char* year;
      const char* bpm;
      const char* artist;
      const char* album;
      bool isNew;
      int64_t added;
    };
    const Row rows[] = {
        {0, {17}, "1999", "100.0", "Anna", "Blue", false, 1000},
        {1, {5}, "2005", "128.0", "anna", "Red", true, 2000},
        {2, {5, 17}, "", "", "Bob", "blue", false, -1},
        {0, {}, "2010", "140.0", "\xC3\x89va", "", true, 3000},
        {1, {80}, "1985", "99.5", "Eva", "Green", false, 4000},
    };
    for (const Row& s : rows) {
      TZRDatabaseTrack t = makeTrack("/m/" + std::to_string(ids.size()), s.artist);
      t.mediaType = s.media;
      for (size_t g = 0; g < s.genres.size(); ++g) t.genres[g] = s.genres[g];
      t.tags[kTagYear] = ZRString(s.year);
      t.tags[kTagBpm] = ZRString(s.bpm);
      t.tags[kTagAlbum] = ZRString(s.album);
      t.isNew = s.isNew;
      ids.push_back(db.addOrUpdate(&t));
      TZRListTrack row = rowOf(ids.back());
      row.added = s.added;
      list->addLine(row, -1, false);
    }
    CallbackCounter::calls() = 0;
    list->setListChangedCallback(&CallbackCounter::callback);
  }
  Ids idsOf(std::initializer_list<int> rows) const {
    Ids out;
    for (const int r : rows) out.push_back(ids[r]);
    return out;
  }
  void filterMedia(ZRList* l, int32_t media, bool sticky = false) {
    l->filter(nullptr, media, 0, 0, 0, 0, "", "", false, -1, -1, sticky);
  }

  ZRDatabase db;
  ScopedList list{&db};
  Ids ids;
};

struct FilterCase {
  const char* name;
  std::vector<int32_t> genres;  // ended by -1 when given
  int32_t media = -1;
  int32_t yearMin = 0, yearMax = 0, bpmMin = 0, bpmMax = 0;
  const char* artist = "";
  const char* album = "";
  bool onlyNew = false;
  int64_t addedFrom = -1, addedTo = -1;
  std::vector<int> shown;
};

class ListFilterKinds : public ListFilterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ListFilterKinds, ShowsOnlyMatchingRows) {
  const FilterCase& c = GetParam();
  std::vector<int32_t> genres = c.genres;
  if (!genres.empty()) genres.push_back(-1);
  list->filter(genres.empty() ? nullptr : genres.data(), c.media, c.yearMin, c.yearMax, c.bpmMin, c.bpmMax,
               ZRString(c.artist), ZRString(c.album), c.onlyNew, c.addedFrom, c.addedTo, false);
  Ids expected;
  for (const int r : c.shown) expected.push_back(ids[r]);
  EXPECT_EQ(rowIds(list.get()), expected);
  EXPECT_TRUE(list->isFiltered());
  list->endFiltering(false);
  EXPECT_EQ(rowIds(list.get()), ids);
}

FilterCase filterCase(const char* name, std::vector<int> shown) {
  FilterCase c;
  c.name = name;
  c.shown = std::move(shown);
  return c;
}

std::vector<FilterCase> filterCases() {
  std::vector<FilterCase> cases;
  FilterCase c = filterCase("MediaVideo", {1, 4});
  c.media = 1;
  cases.push_back(c);
  c = filterCase("OneGenre", {1, 2});
  c.genres = {5};
  cases.push_back(c);
  c = filterCase("AnyOfSeveralGenres", {0, 2, 4});
  c.genres = {17, 80};
  cases.push_back(c);
  c = filterCase("YearRangeHidesEmptyYear", {0, 1});
  c.yearMin = 1990;
  c.yearMax = 2006;
  cases.push_back(c);
  c = filterCase("YearMaximumOnlyLetsEmptyYearThrough", {0, 2, 4});
  c.yearMax = 1999;
  cases.push_back(c);
  c = filterCase("TempoMinimumHidesEmptyTempo", {1, 3});
  c.bpmMin = 120;
  cases.push_back(c);
  c = filterCase("TempoRange", {0, 4});
  c.bpmMin = 99;
  c.bpmMax = 100;
  cases.push_back(c);
  c = filterCase("ArtistWithoutCase", {0, 1});
  c.artist = "ANNA";
  cases.push_back(c);
  c = filterCase("ArtistAccentCounts", {4});
  c.artist = "eva";
  cases.push_back(c);
  c = filterCase("AlbumWithoutCase", {0, 2});
  c.album = "BLUE";
  cases.push_back(c);
  c = filterCase("OnlyNew", {1, 3});
  c.onlyNew = true;
  cases.push_back(c);
  c = filterCase("AddedRangeLetsUnrecordedRowsThrough", {1, 2, 3});
  c.addedFrom = 1500;
  c.addedTo = 3500;
  cases.push_back(c);
  c = filterCase("VideoAndNew", {1});
  c.media = 1;
  c.onlyNew = true;
  cases.push_back(c);
  return cases;
}

// The row by its name in test listings (never its bytes).
void PrintTo(const FilterCase& row, std::ostream* out) {
  *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListFilterKinds, ::testing::ValuesIn(filterCases()),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(ListFilterTest, EndingTheFilterRestoresRowsAndCursors) {
  list->setMainCursor(3, false);
  list->setNextCursor(4);
  list->insert(0, 1);
  filterMedia(list.get(), 1);
  EXPECT_EQ(rowIds(list.get()), idsOf({1, 4}));
  EXPECT_EQ(list->getMainCursor(), -1);
  EXPECT_EQ(list->getNextCursor(), -1);
  EXPECT_EQ(list->getTotalInserted(), 0);
  // A second filter filters every row again and keeps the first cursors.
  filterMedia(list.get(), 0);
  EXPECT_EQ(rowIds(list.get()), idsOf({0, 3}));
  list->needsScrollToCursor();
  list->endFiltering(false);
  EXPECT_EQ(rowIds(list.get()), ids);
  EXPECT_EQ(list->getMainCursor(), 3);
  EXPECT_EQ(list->getNextCursor(), 4);
  EXPECT_TRUE(list->needsScrollToCursor());
  EXPECT_FALSE(list->isFiltered());
  EXPECT_EQ(CallbackCounter::calls(), 3);
}

TEST_F(ListFilterTest, StickyFilterYieldsOnlyToStickyOrForce) {
  list->filter(nullptr, -1, 0, 0, 0, 0, "", "", false, 1500, 3500, true);
  EXPECT_EQ(rowIds(list.get()), idsOf({1, 2, 3}));
  filterMedia(list.get(), 1);  // not sticky: ignored
  EXPECT_EQ(rowIds(list.get()), idsOf({1, 2, 3}));
  list->endFiltering(false);
  EXPECT_EQ(rowIds(list.get()), idsOf({1, 2, 3}));
  filterMedia(list.get(), 1, true);  // sticky replaces sticky
  EXPECT_EQ(rowIds(list.get()), idsOf({1, 4}));
  list->endFiltering(true);
  EXPECT_EQ(rowIds(list.get()), ids);
}

TEST_F(ListFilterTest, RowsChangedWhileFilteredReachTheFullCopy) {
  filterMedia(list.get(), 1);
  list->addLine(rowOf(ids[0]), 0, false);  // audio: kept hidden
  list->addLine(rowOf(ids[4]), 0, false);  // video: shown where asked
  EXPECT_EQ(rowIds(list.get()), idsOf({4, 1, 4}));
  list->remove(1, false);  // ids[1] leaves the full copy too
  EXPECT_EQ(rowIds(list.get()), idsOf({4, 4}));
  list->endFiltering(false);
  EXPECT_EQ(rowIds(list.get()), idsOf({0, 2, 3, 4, 0, 4}));

  filterMedia(list.get(), 2);
  std::vector<TZRListTrack> content = {rowOf(ids[2]), rowOf(ids[3]), rowOf(ids[2])};
  list->setContentFrom(&content);
  EXPECT_EQ(rowIds(list.get()), idsOf({2, 2}));
  list->endFiltering(false);
  EXPECT_EQ(rowIds(list.get()), idsOf({2, 3, 2}));
  EXPECT_EQ(list->getMainCursor(), -1);  // set content cleared the saved cursors
}

TEST_F(ListFilterTest, EndFilteringClearsMarksAlsoWhenUnfiltered) {
  list->insertAll(false);
  list->endFiltering(false);
  EXPECT_EQ(list->getTotalInserted(), 0);
  EXPECT_EQ(list->getFirstInsertedLine(), -1);
  EXPECT_EQ(CallbackCounter::calls(), 0);
}

TEST_F(ListFilterTest, FilteringCanBeSwitchedOffPerList) {
  list->setAllowFiltering(false);
  filterMedia(list.get(), 1);
  EXPECT_FALSE(list->isFiltered());
  EXPECT_EQ(list->getCount(), 5);
}

TEST_F(ListFilterTest, AllListsAtOnce) {
  ScopedList other(&db);
  other->addLine(rowOf(ids[1]), -1, false);
  other->addLine(rowOf(ids[0]), -1, false);
  const int32_t video[] = {5, -1};
  ZRList::filterAllLists(video, 1, 0, 0, 0, 0, "", "", false, -1, -1, false);
  EXPECT_EQ(rowIds(list.get()), idsOf({1}));
  EXPECT_EQ(rowIds(other.get()), idsOf({1}));
  TZRListTrack probe = rowOf(ids[4]);
  db.lockDatabaseForReading();
  EXPECT_FALSE(list->filterItemUsingCurrentFilter(probe));  // genre 80
  db.unlockDatabaseForReading();
  ZRList::endFilteringForAllLists(true);
  EXPECT_EQ(list->getCount(), 5);
  EXPECT_EQ(rowIds(other.get()), idsOf({1, 0}));
}

}  // namespace
