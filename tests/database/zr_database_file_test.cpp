// database.xml: the exact file a library with every field and every list kind
// gives, the round trip through it, the values the loader takes or refuses,
// id renumbering, and what a damaged file, a full disk or a crash during a
// save leave behind.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/list_test_support.h"
#include "database/xml_test_documents.h"
#include "database/zr_database.h"
#include "database/zr_database_file_format.h"
#include "database/zr_list.h"
#include "support/log_capture.h"
#include "support/proc_cpu.h"
#include "support/test_support.h"
#include "support/wait_bounds.h"

// A kill at one exact step of a save, for the child process of a test: a rename
// onto endProcessAtRenameTo ends the process (exit status kEndedAtRename)
// instead of renaming. Every other rename goes through.
namespace {
// Exit status the child uses when the rename hook stops it. The parent compares WEXITSTATUS
// against it, which tells that stop apart from the child's own _exit(1) or from a crash.
constexpr int kEndedAtRename = 42;
// Compared by content (strcmp) with every rename target. It stays null in the parent, so renames
// there always go through; only a forked child sets it, in its own copy of memory.
std::atomic<const char*> endProcessAtRenameTo{nullptr};
}  // namespace

// A rename defined with C linkage in the test program is the one the save's calls reach. The C
// library's rename is reached through dlsym with RTLD_NEXT below, so every other rename behaves as
// usual.
extern "C" int rename(const char* from, const char* to) noexcept {
  const char* stop = endProcessAtRenameTo.load();
  // Both null checks keep strcmp away from a null pointer. _exit ends the process at once, without
  // exit handlers or stdio flushing, so the save stops exactly before this rename is made.
  if (stop != nullptr && to != nullptr && std::strcmp(to, stop) == 0) _exit(kEndedAtRename);
  using Rename = int (*)(const char*, const char*);
  // A function-local static is initialised once, on the first call, and the language makes that
  // initialisation thread-safe. RTLD_NEXT finds the next rename after this object in the lookup
  // order.
  static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  // The forwarded call's result and errno reach the caller unchanged.
  return next(from, to);
}

namespace {

using orvel_test::LogCapture;
using orvel_test::makeTrack;
using orvel_test::readFile;
using orvel_test::rowIds;
using orvel_test::rowOf;
using orvel_test::ScopedList;
using orvel_test::TempDir;
using orvel_test::writeFile;

// These bytes come before the root element in every file the writer gives. The hand-built files
// below start with them too, so their bytes line up with the writer's.
const std::string kHeader = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

// The lists a load fills, as the browser would give them: one per special
// type, and a new user list for each saved user list.
struct LoadTarget {
  // db is not owned. Every list made here is registered to this database.
  explicit LoadTarget(ZRDatabase* db) : db(db) {}
  ZRDatabase* db;
  // Holds one list per special type, made on first ask.
  std::map<int32_t, std::unique_ptr<ScopedList>> special;
  // One entry per saved user list, in the order the loader asks for them. The unique_ptr keeps
  // each list at a fixed address while the vector grows.
  std::vector<std::unique_ptr<ScopedList>> userLists;
  // Counts every factory call, whatever the factory answers, including the calls it answers with
  // null.
  int calls = 0;

  // The tests use this to fill or read a special list, and the factory uses it to hand lists to
  // the loader. Both therefore see the same list of a type.
  ZRList* list(int32_t type) {
    auto& slot = special[type];
    if (!slot) slot = std::make_unique<ScopedList>(db, type, "special");
    return slot->get();
  }
  // The loader calls this once for each saved list, with the list's name, type and subtype; user
  // is the LoadTarget given to load.
  static ZRList* factory(const ZRString& name, int32_t type, int32_t subtype, void* user) {
    LoadTarget* self = static_cast<LoadTarget*>(user);
    ++self->calls;
    // Several user lists can exist, so each call makes a new one under its saved name.
    if (type == ZRList::kTypeUserList) {
      self->userLists.push_back(std::make_unique<ScopedList>(self->db, type, name.utf8().c_str()));
      (void)subtype;
      return self->userLists.back()->get();
    }
    // The four special types share list(): asking twice for one type returns the same list.
    if (type == ZRList::kTypeCollection || type == ZRList::kTypeHistory || type == ZRList::kTypeAutomix ||
        type == ZRList::kTypeKaraokeRotation) {
      return self->list(type);
    }
    // Any other type gets null. The loader then drops that list, but the call is still counted
    // (the type-213 list below shows this).
    return nullptr;
  }
};

// A track with every field set, the values chosen to show each rule of the
// file: escapes, 64-bit sizes and dates, numbered cues and loops.
TZRDatabaseTrack fullTrack() {
  // The id is set to 0 so that the golden file's first track line reads id="0".
  TZRDatabaseTrack t;
  t.id = 0;
  // One text per tag field, in field order. The last one is the file name, which the golden line
  // writes as fnam. The title mixes quotes, angle brackets, a tab, a newline and a control byte.
  const char* texts[kTagFieldCount] = {"7",
                                       "Arti & \"st\"",
                                       "say \"hi\" & <go>\t'now'\n\x01!",
                                       "128.5",
                                       "03:35",
                                       "House",
                                       "08m/Am",
                                       "c",
                                       "Alb",
                                       "4",
                                       "1999",
                                       "/music/a.mp3"};
  // Each ZRString is made from UTF-8 text.
  for (int i = 0; i < kTagFieldCount; ++i) t.tags[i] = ZRString(texts[i]);
  // Written with four decimals, "128.5000", while the bpmt tag keeps its own text "128.5".
  t.bpm = 128.5f;
  t.suggestedBpm = 64.25f;
  t.durationMs = 215000;
  t.pgainValid = true;
  t.pgain = -3.5f;
  t.pitchKey = 13;
  t.eqLow = -0.25f;
  t.eqMid = 0;
  t.eqHigh = 1.5f;
  // Zero-based in the record and one-based in the file: currentCue 2 is written as currentcue="3".
  t.currentCue = 2;
  // cues[0] is written as cue1 and cues[15] as cue16. The cues left unset do not appear in the
  // golden line.
  t.cues[0] = 44100;
  t.cues[15] = 88200;
  t.cueIn = 1000;
  t.cueOut = 9000000;
  t.cueInUser = true;
  t.cueOutUser = true;
  t.loops[0] = {100, 200};
  // This loop does not appear in the golden line: only loop1 ({100, 200}) and loop8 ({300, 400})
  // are written.
  t.loops[1] = {0, 5};
  t.loops[7] = {300, 400};
  // 3000000000 is above the 32-bit signed limit of 2147483647, so the file and the loader must
  // keep 64 bits.
  t.size = 3000000000LL;
  t.genres[0] = 17;
  // A zero genre is still written, as gnr2="0". genres[2] is left as set by the default and is not
  // written.
  t.genres[1] = 0;
  t.highlight = 3;
  t.hasHighlightColor = true;
  // The components 1.0, 0.0, 51/255 and 1.0 become "#FF0033": 51 is 0x33. A full alpha adds no
  // alpha digits.
  t.highlightColor[0] = 1.0f;
  t.highlightColor[1] = 0.0f;
  t.highlightColor[2] = 51 / 255.0f;
  t.highlightColor[3] = 1.0f;
  t.mediaType = 2;
  t.onlineStatus = 4;
  t.imgUrl = "https://example.com/c.jpg";
  t.linkedFile = "/music/a.cdg";
  t.isNew = true;
  t.isExplicit = false;
  t.stripe = "0A-0000BEEF";
  // The rating is written as "4.0000".
  t.rating = 4;
  t.playCount = 12;
  t.bitRate = 320000;
  t.bitDepth = 16;
  t.sampleRate = 44100;
  t.channels = 2;
  // 5000000000 needs more than 32 bits, just as the size does.
  t.dtAdded = 5000000000LL;
  t.dtPlayed = 1700000000LL;
  return t;
}

// The exact line the writer gives for fullTrack, attributes in a fixed order. In the title, &
// becomes &amp;, " becomes &quot;, < and > become &lt; and &gt;, the tab becomes &#x09;, ' becomes
// &#39;, the newline becomes &#x0A;, and the control byte becomes a space.
const char* const kFullTrackLine =
    "<track id=\"0\" numb=\"7\" arti=\"Arti &amp; &quot;st&quot;\" "
    "titl=\"say &quot;hi&quot; &amp; &lt;go&gt;&#x09;&#39;now&#39;&#x0A; !\" bpmt=\"128.5\" time=\"03:35\" "
    "genr=\"House\" pkey=\"08m/Am\" comm=\"c\" albm=\"Alb\" trck=\"4\" year=\"1999\" fnam=\"/music/a.mp3\" "
    "bpm=\"128.5000\" suggested_bpm=\"64.2500\" duration_ms=\"215000\" pgain=\"-3.5000\" pitch_key=\"13\" "
    "eql=\"-0.2500\" eqm=\"0.0000\" eqh=\"1.5000\" currentcue=\"3\" cue1=\"44100\" cue16=\"88200\" "
    "cue_in=\"1000\" cue_out=\"9000000\" cue_in_user=\"true\" cue_out_user=\"true\" loop1_in=\"100\" "
    "loop1_out=\"200\" loop8_in=\"300\" loop8_out=\"400\" size=\"3000000000\" gnr1=\"17\" gnr2=\"0\" "
    "hid=\"3\" highlightColor=\"#FF0033\" mediatype=\"2\" ostatus=\"4\" imgurl=\"https://example.com/c.jpg\" "
    "linkedfile=\"/music/a.cdg\" isnew=\"true\" explicit=\"false\" stripe=\"0A-0000BEEF\" rating=\"4.0000\" "
    "playCount=\"12\" bitRate=\"320000\" bitDepth=\"16\" sr=\"44100\" ch=\"2\" dtAdded=\"5000000000\" "
    "dtPlayed=\"1700000000\" />\n";

// The writer's line for the second golden track, made by makeTrack with only a path. Fields such
// as duration_ms, cue_out and mediatype still appear, with -1.
const char* const kPlainTrackLine =
    "<track id=\"1\" fnam=\"/music/b.mp3\" bpm=\"0.0000\" duration_ms=\"-1\" pitch_key=\"0\" eql=\"0.0000\" "
    "eqm=\"0.0000\" eqh=\"0.0000\" currentcue=\"1\" cue_in=\"0\" cue_out=\"-1\" size=\"0\" mediatype=\"-1\" "
    "isnew=\"false\" explicit=\"false\" playCount=\"0\" dtAdded=\"0\" dtPlayed=\"0\" />\n";

// The artist's multi-byte UTF-8 text is written as raw bytes, not as a character reference.
const char* const kThirdTrackLine =
    "<track id=\"2\" arti=\"C\xC3\xA9line\" fnam=\"/music/c.mp3\" bpm=\"0.0000\" duration_ms=\"-1\" "
    "pitch_key=\"0\" eql=\"0.0000\" eqm=\"0.0000\" eqh=\"0.0000\" currentcue=\"1\" cue_in=\"0\" "
    "cue_out=\"-1\" "
    "size=\"0\" mediatype=\"-1\" isnew=\"false\" explicit=\"false\" playCount=\"0\" dtAdded=\"0\" "
    "dtPlayed=\"0\" />\n";

// The lists are told apart by their content. Type 200 holds every track with cursor 1, 202 holds
// the played row with its added time, and 210 is the user list with its name escaped and no marks.
// 212 is written even though it is empty. 217 is the rotation: its first row's zero key adjust for
// id3 is omitted, its collapsed flag is coll="1", and its second row has no track (id="-1"). The
// double space before id2 is part of the exact bytes.
std::string goldenFile() {
  return kHeader + "<database version=\"1\">\n<tracks>\n" + kFullTrackLine + kPlainTrackLine +
         kThirdTrackLine +
         "</tracks>\n"
         "<lists>\n"
         "  <list name=\"special\" type=\"200\" subtype=\"0\" cursor=\"1\">\n"
         "    <item id=\"0\"/>\n"
         "    <item id=\"1\"/>\n"
         "    <item id=\"2\"/>\n"
         "  </list>\n"
         "  <list name=\"special\" type=\"202\" subtype=\"0\" cursor=\"-1\">\n"
         "    <item id=\"0\" added=\"1700000000\"/>\n"
         "  </list>\n"
         "  <list name=\"My &quot;Set&quot; &amp; more\" type=\"210\" subtype=\"0\" cursor=\"-1\">\n"
         "    <item id=\"1\"/>\n"
         "    <item id=\"0\"/>\n"
         "  </list>\n"
         "  <list name=\"special\" type=\"212\" subtype=\"0\" cursor=\"-1\">\n"
         "  </list>\n"
         "  <list name=\"special\" type=\"217\" subtype=\"0\" cursor=\"0\">\n"
         "    <item id=\"0\" singerName=\"Bob\"  id2=\"1\" kadj2=\"2.0000\" id3=\"2\" kadj=\"-1.5000\" "
         "coll=\"1\"/>\n"
         "    <item id=\"-1\" singerName=\"Amy\" />\n"
         "  </list>\n"
         "</lists>\n"
         "</database>\n";
}

// The library of the golden file, with its lists registered.
struct GoldenLibrary {
  // Declared first, so it is built before the lists that register to it and destroyed after them,
  // since members are destroyed in reverse order.
  ZRDatabase db;
  LoadTarget lists{&db};
  // A search-results list that holds a row but never appears in the golden file.
  ScopedList searchResults{&db, ZRList::kTypeSearchResults, "results", false};
  std::unique_ptr<ScopedList> userList;

  // Ids 0, 1 and 2 are set before addOrUpdate, so the records keep them.
  GoldenLibrary() {
    TZRDatabaseTrack a = fullTrack();
    TZRDatabaseTrack b = makeTrack("/music/b.mp3", "");
    // The second track has only a path and gives kPlainTrackLine.
    b.id = 1;
    TZRDatabaseTrack c = makeTrack("/music/c.mp3", "C\xC3\xA9line");
    c.id = 2;
    db.addOrUpdate(&a);
    db.addOrUpdate(&b);
    db.addOrUpdate(&c);

    ZRList* collection = lists.list(ZRList::kTypeCollection);
    // Rows in id order, with the cursor on the second row, which is written as cursor="1".
    for (int id : {0, 1, 2}) collection->addLine(rowOf(id), -1, false);
    collection->setMainCursor(1, false);
    TZRListTrack played = rowOf(0);
    // Only this row carries an added time, so only the history item has an added attribute.
    played.added = 1700000000;
    lists.list(ZRList::kTypeHistory)->addLine(played, -1, false);
    // Made after the special lists. Its quote and ampersand are escaped as &quot; and &amp; in the
    // file.
    userList = std::make_unique<ScopedList>(&db, ZRList::kTypeUserList, "My \"Set\" & more");
    // Marks are a selection of the moment: never written.
    (*userList)->addLine(rowOf(1, true), -1, false);
    (*userList)->addLine(rowOf(0, true), -1, false);
    // Asked for only so that the list exists: an empty list is still written.
    lists.list(ZRList::kTypeAutomix);
    ZRList* rotation = lists.list(ZRList::kTypeKaraokeRotation);
    TZRListTrack singer = rowOf(0);
    singer.singerName = "Bob";
    // The 2.0 key adjust is written as kadj2="2.0000". The 0.0 one is left out, so id3 has no
    // kadj3.
    singer.additionalTracks = {{1, 2.0f}, {2, 0.0f}};
    singer.keyAdjust = -1.5f;
    singer.collapsed = true;
    rotation->addLine(singer, -1, false);
    // A row without a track keeps id="-1" in the file, and the load gives it back with trackId -1.
    TZRListTrack slot = rowOf(-1);
    slot.singerName = "Amy";
    rotation->addLine(slot, -1, false);
    // Cursor 0 is written as cursor="0" on the rotation list.
    rotation->setMainCursor(0, false);
    searchResults->addLine(rowOf(2), -1, false);  // not saved
  }
};

// Fields are compared one by one, tags by their file id. eqMid is not compared, and of the loops
// only loops[0].in and loops[7].out are.
void expectSameTrack(const TZRDatabaseTrack& a, const TZRDatabaseTrack& b) {
  for (int i = 0; i < kTagFieldCount; ++i) EXPECT_EQ(a.tags[i], b.tags[i]) << kTagFieldIds[i];
  EXPECT_EQ(a.id, b.id);
  EXPECT_FLOAT_EQ(a.bpm, b.bpm);
  EXPECT_FLOAT_EQ(a.suggestedBpm, b.suggestedBpm);
  EXPECT_EQ(a.durationMs, b.durationMs);
  EXPECT_EQ(a.pgainValid, b.pgainValid);
  EXPECT_FLOAT_EQ(a.pgain, b.pgain);
  EXPECT_EQ(a.pitchKey, b.pitchKey);
  EXPECT_FLOAT_EQ(a.eqLow, b.eqLow);
  EXPECT_FLOAT_EQ(a.eqHigh, b.eqHigh);
  EXPECT_EQ(a.currentCue, b.currentCue);
  for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i) EXPECT_EQ(a.cues[i], b.cues[i]);
  EXPECT_EQ(a.cueIn, b.cueIn);
  EXPECT_EQ(a.cueOut, b.cueOut);
  EXPECT_EQ(a.cueInUser, b.cueInUser);
  EXPECT_EQ(a.cueOutUser, b.cueOutUser);
  EXPECT_EQ(a.loops[0].in, b.loops[0].in);
  EXPECT_EQ(a.loops[7].out, b.loops[7].out);
  EXPECT_EQ(a.size, b.size);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.genres[i], b.genres[i]);
  EXPECT_EQ(a.highlight, b.highlight);
  EXPECT_EQ(a.hasHighlightColor, b.hasHighlightColor);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a.highlightColor[i], b.highlightColor[i]);
  EXPECT_EQ(a.mediaType, b.mediaType);
  EXPECT_EQ(a.onlineStatus, b.onlineStatus);
  EXPECT_EQ(a.imgUrl, b.imgUrl);
  EXPECT_EQ(a.linkedFile, b.linkedFile);
  EXPECT_EQ(a.isNew, b.isNew);
  EXPECT_EQ(a.isExplicit, b.isExplicit);
  EXPECT_EQ(a.stripe, b.stripe);
  EXPECT_FLOAT_EQ(a.rating, b.rating);
  EXPECT_EQ(a.playCount, b.playCount);
  EXPECT_EQ(a.bitRate, b.bitRate);
  EXPECT_EQ(a.bitDepth, b.bitDepth);
  EXPECT_EQ(a.sampleRate, b.sampleRate);
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.dtAdded, b.dtAdded);
  EXPECT_EQ(a.dtPlayed, b.dtPlayed);
}

// The test saves the golden library and compares the bytes, then loads them into a fresh database
// through LoadTarget. It checks every field and list kind, then saves again and expects the same
// bytes.
TEST(DatabaseFileTest, GoldenFileAndRoundTripOfEveryFieldAndListKind) {
  TempDir dir;
  const std::string path = dir.file("database.xml");
  GoldenLibrary golden;
  ASSERT_TRUE(golden.db.save(ZRString(path), true));
  // The whole file is compared, so any change of order, escape or number format fails here.
  const std::string written = readFile(path);
  EXPECT_EQ(written, goldenFile());
  // The control byte became a space in the file only.
  TZRDatabaseTrack stored;
  // The record in memory still has its control byte after the save.
  ASSERT_TRUE(golden.db.getTrackIdData(0, &stored));
  expectSameTrack(stored, fullTrack());

  ZRDatabase db;
  LoadTarget target(&db);
  // Every list of the file goes through LoadTarget::factory, so target.list gives the loaded
  // special lists.
  ASSERT_TRUE(db.load(ZRString(path), &LoadTarget::factory, &target));
  EXPECT_EQ(db.getTrackCount(), 3);
  TZRDatabaseTrack loaded;
  ASSERT_TRUE(db.getTrackIdData(0, &loaded));
  TZRDatabaseTrack expected = fullTrack();
  // After the round trip the control byte is a space, and nothing else of the title has changed.
  expected.tags[kTagTitle] = "say \"hi\" & <go>\t'now'\n !";
  expectSameTrack(loaded, expected);
  // With id -1 the track is found by its file name.
  ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, "/music/c.mp3", &loaded));
  EXPECT_EQ(loaded.tags[kTagArtist], ZRString("C\xC3\xA9line"));

  EXPECT_EQ(rowIds(target.list(ZRList::kTypeCollection)), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(target.list(ZRList::kTypeCollection)->getMainCursor(), 1);
  TZRListTrack row;
  ASSERT_TRUE(target.list(ZRList::kTypeHistory)->getRowData(0, &row));
  EXPECT_EQ(row.added, 1700000000);
  ASSERT_EQ(target.userLists.size(), 1u);
  ZRList* user = target.userLists[0]->get();
  EXPECT_EQ(user->getName(), ZRString("My \"Set\" & more"));
  EXPECT_EQ(rowIds(user), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(user->getTotalInserted(), 0);
  EXPECT_EQ(target.list(ZRList::kTypeAutomix)->getCount(), 0);
  ZRList* rotation = target.list(ZRList::kTypeKaraokeRotation);
  ASSERT_TRUE(rotation->getRowData(0, &row));
  EXPECT_EQ(row.singerName, ZRString("Bob"));
  ASSERT_EQ(row.additionalTracks.size(), 2u);
  EXPECT_EQ(row.additionalTracks[0].trackId, 1);
  EXPECT_FLOAT_EQ(row.additionalTracks[0].keyAdjust, 2.0f);
  EXPECT_EQ(row.additionalTracks[1].trackId, 2);
  EXPECT_FLOAT_EQ(row.keyAdjust, -1.5f);
  EXPECT_TRUE(row.collapsed);
  ASSERT_TRUE(rotation->getRowData(1, &row));
  EXPECT_EQ(row.trackId, -1);
  EXPECT_EQ(row.singerName, ZRString("Amy"));
  // One call per list element of the golden file: collection, history, user list, automix and
  // rotation.
  EXPECT_EQ(target.calls, 5);

  // Written again from what was read: the same bytes.
  const std::string again = dir.file("again.xml");
  // Equal bytes show that a load followed by a save neither loses nor adds anything.
  ASSERT_TRUE(db.save(ZRString(again), true));
  EXPECT_EQ(readFile(again), written);
}

// One track with a long title and a long path, plus a user list with a 10000-character name. The
// file cuts only the title; the record in memory keeps it whole.
TEST(DatabaseFileTest, SavingKeepsRecordsWholeAndCutsOnlyTheFile) {
  TempDir dir;
  ZRDatabase db;
  // 5000 characters of two UTF-16 units each: the cut must not split one.
  std::string longTitle;
  // Each character is 4 UTF-8 bytes, so 5000 of them make 20000 bytes.
  for (int i = 0; i < 5000; ++i) longTitle += "\xF0\x9F\x8E\xB5";
  std::string longPath = "/music/";
  // The path is 7 + 400 × 7 + 5 = 2812 bytes, and it is written whole.
  for (int i = 0; i < 400; ++i) longPath += "folder/";
  longPath += "x.mp3";
  TZRDatabaseTrack t = makeTrack(longPath, "A", longTitle.c_str());
  const int id = db.addOrUpdate(&t);
  // The list name is 10000 characters and is written in full.
  ScopedList list(&db, ZRList::kTypeUserList, std::string(10000, 'n').c_str());
  list->addLine(rowOf(id), -1, false);
  ASSERT_TRUE(db.save(ZRString(dir.file("database.xml")), true));

  TZRDatabaseTrack after;
  ASSERT_TRUE(db.getTrackIdData(id, &after));
  // The save cut nothing in memory.
  EXPECT_EQ(after.tags[kTagTitle].utf8(), longTitle);
  EXPECT_EQ(after.tags[kTagFileName].utf8(), longPath);
  const std::string file = readFile(dir.file("database.xml"));
  // The path is found whole in the file, so paths are not cut.
  EXPECT_NE(file.find("fnam=\"" + longPath + "\""), std::string::npos);
  std::string cut;
  for (int i = 0; i < 2047; ++i) cut += "\xF0\x9F\x8E\xB5";  // 4094 units
  EXPECT_NE(file.find("titl=\"" + cut + "\""), std::string::npos);
  EXPECT_NE(file.find("name=\"" + std::string(10000, 'n') + "\""), std::string::npos);

  ZRDatabase loaded;
  LoadTarget target(&loaded);
  ASSERT_TRUE(loaded.load(ZRString(dir.file("database.xml")), &LoadTarget::factory, &target));
  ASSERT_TRUE(loaded.getTrackIdOnlyIfFound(-1, ZRString(longPath), &after));
  // The loaded title is the cut one: 2047 whole characters.
  EXPECT_EQ(after.tags[kTagTitle].utf8(), cut);
}

// One track element's attributes and what the loaded record holds.
struct FieldCase {
  // Names the case in SCOPED_TRACE.
  const char* name;
  const char* attributes;
  // Receives the loaded record and checks the field the attributes set.
  std::function<void(const TZRDatabaseTrack&)> check;
};

// Wraps each attribute text in a self-closing track element. The lists text goes in verbatim
// between </tracks> and </database>.
std::string libraryWith(const std::vector<std::string>& trackAttributes, const std::string& lists = "") {
  std::string text = kHeader + "<database version=\"1\">\n<tracks>\n";
  for (const std::string& a : trackAttributes) text += "<track " + a + " />\n";
  text += "</tracks>\n" + lists + "</database>\n";
  return text;
}

TEST(DatabaseFileTest, LoaderTakesEachValueByItsRule) {
  // Taken before any load, so a dtAdded filled in at load time is at least this.
  const int64_t before = static_cast<int64_t>(time(nullptr));
  // Each case is one track's extra attributes and the record the loader makes of them. For
  // example, currentcue="3" loads as 2, and currentcue="21" is out of range and loads as 0.
  const std::vector<FieldCase> cases = {
      {"DurationFromSeconds", "duration_ms=\"0\" duration=\"3\"",
       [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.durationMs, 3000); }},
      {"NoDuration", "", [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.durationMs, -1); }},
      {"CurrentCueZero", "currentcue=\"0\"", [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.currentCue, 0); }},
      {"CurrentCueTooHigh", "currentcue=\"21\"",
       [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.currentCue, 0); }},
      {"CurrentCueThree", "currentcue=\"3\"", [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.currentCue, 2); }},
      {"UnknownMediaType", "mediatype=\"7\"", [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.mediaType, -1); }},
      {"UnknownOnlineStatus", "ostatus=\"3\"",
       [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.onlineStatus, 0); }},
      {"NegativeCues", "cue1=\"-5\" cue_in=\"-1\"",
       [](const TZRDatabaseTrack& t) {
         // A negative cue1 and cue_in load as 0. The absent cue_out stays -1, and the absent
         // loop1_in reads as -1.
         EXPECT_EQ(t.cues[0], 0);
         EXPECT_EQ(t.cueIn, 0);
         EXPECT_EQ(t.cueOut, -1);
         EXPECT_EQ(t.loops[0].in, -1);
       }},
      {"NegativePlayCount", "playCount=\"-3\"", [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.playCount, 0); }},
      {"SixtyFourBitDatesAndSize", "dtAdded=\"5000000000\" dtPlayed=\"4294967297\" size=\"3000000000\"",
       [](const TZRDatabaseTrack& t) {
         // 4294967297 is 2^32 + 1: cut to 32 bits it would read as 1.
         EXPECT_EQ(t.dtAdded, 5000000000LL);
         EXPECT_EQ(t.dtPlayed, 4294967297LL);
         EXPECT_EQ(t.size, 3000000000LL);
       }},
      {"MissingDates", "",
       [before](const TZRDatabaseTrack& t) {
         // A missing dtAdded takes the time of the load; a missing dtPlayed is 0.
         EXPECT_GE(t.dtAdded, before);
         EXPECT_EQ(t.dtPlayed, 0);
       }},
      {"UserCueFlags", "cue_in_user=\"yes\" cue_out_user=\"0\"",
       [](const TZRDatabaseTrack& t) {
         // "yes" reads as true and "0" as false.
         EXPECT_TRUE(t.cueInUser);
         EXPECT_FALSE(t.cueOutUser);
       }},
      {"ColourWithAlpha", "highlightColor=\"#FF000080\"",
       [](const TZRDatabaseTrack& t) {
         EXPECT_TRUE(t.hasHighlightColor);
         // 0x80 is 128, so the alpha is 128/255.
         EXPECT_FLOAT_EQ(t.highlightColor[0], 1.0f);
         EXPECT_FLOAT_EQ(t.highlightColor[3], 128 / 255.0f);
       }},
      {"StripeOfTheLibrarysForm", "stripe=\"0a-0000beef\"",
       [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.stripe, ZRString("0a-0000beef")); }},
      {"StripeNamingAnotherFile", "stripe=\"../../../etc/passwd\"",
       [](const TZRDatabaseTrack& t) { EXPECT_TRUE(t.stripe.empty()); }},
      {"ArtworkFromTheWeb", "imgurl=\"HTTPS://example.com/a.jpg\"",
       [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.imgUrl, ZRString("HTTPS://example.com/a.jpg")); }},
      {"ArtworkFromALocalFile", "imgurl=\"file:///etc/shadow\"",
       [](const TZRDatabaseTrack& t) { EXPECT_TRUE(t.imgUrl.empty()); }},
      {"NotANumber", "bpm=\"1e999\" eql=\"nan\"",
       [](const TZRDatabaseTrack& t) {
         // 1e999 is out of range and nan is no number: both load as 0.
         EXPECT_EQ(t.bpm, 0.0f);
         EXPECT_EQ(t.eqLow, 0.0f);
       }},
      {"UnknownAttribute", "wobble=\"3\" bpm=\"90\"",
       [](const TZRDatabaseTrack& t) { EXPECT_EQ(t.bpm, 90.0f); }},
      {"GainPresent", "pgain=\"-2\"",
       [](const TZRDatabaseTrack& t) {
         // A pgain attribute also sets pgainValid.
         EXPECT_TRUE(t.pgainValid);
         EXPECT_FLOAT_EQ(t.pgain, -2.0f);
       }},
      {"MissingNumbersAsRead", "",
       [](const TZRDatabaseTrack& t) {
         // With none of these attributes, each field reads as -1 and pgainValid stays false.
         EXPECT_EQ(t.pitchKey, -1);
         EXPECT_EQ(t.size, -1);
         EXPECT_EQ(t.highlight, -1);
         EXPECT_EQ(t.bitRate, -1);
         EXPECT_FALSE(t.pgainValid);
         EXPECT_FLOAT_EQ(t.suggestedBpm, -1.0f);
       }},
  };
  // Each case gets its own folder and database; SCOPED_TRACE names the one that fails.
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Every case shares id 4 and the path /a.mp3, and only the attributes under test change.
    ASSERT_TRUE(writeFile(dir.file("database.xml"),
                          libraryWith({std::string("id=\"4\" fnam=\"/a.mp3\" ") + c.attributes})));
    ZRDatabase db;
    // A null factory is enough, since these files hold no lists.
    ASSERT_TRUE(db.load(ZRString(dir.file("database.xml")), nullptr, nullptr));
    TZRDatabaseTrack t;
    ASSERT_TRUE(db.getTrackIdData(4, &t));
    c.check(t);
  }
}

// A 1 MiB title (1 << 20 = 1048576 bytes) is read only up to the limit.
TEST(DatabaseFileTest, TextsAreCutAtTheReadLimit) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("database.xml"), libraryWith({"id=\"1\" fnam=\"/a.mp3\" titl=\"" +
                                                               std::string(1 << 20, 'x') + "\""})));
  ZRDatabase db;
  ASSERT_TRUE(db.load(ZRString(dir.file("database.xml")), nullptr, nullptr));
  TZRDatabaseTrack t;
  ASSERT_TRUE(db.getTrackIdData(1, &t));
  // 8191 characters of the title are kept.
  EXPECT_EQ(t.tags[kTagTitle].len(), 8191);
}

// Ids as written (an empty text: no id attribute) and the ids they load as.
struct RenumberCase {
  const char* name;
  // An empty text writes the track with no id attribute.
  std::vector<std::string> ids;
  std::vector<int32_t> expected;
};

TEST(DatabaseFileTest, IdsKeptWhenUniqueElseNumberedAboveTheLargest) {
  // Traced cases: in {"", "1", "0"} the track with no id gets 2, above the largest kept id 1. In
  // {"4", "4"} the repeat becomes 5. In {"-7", "2"} the negative id becomes 3. In {"2000000000",
  // "1"} the large id is refused and becomes 2.
  const std::vector<RenumberCase> cases = {
      {"KeptAsWritten", {"5", "3", "9"}, {5, 3, 9}},
      {"NoIdFirst", {""}, {0}},
      {"NoneOneZero", {"", "1", "0"}, {2, 1, 0}},
      {"FiveNoneZero", {"5", "", "0"}, {5, 6, 0}},
      {"Repeated", {"4", "4"}, {4, 5}},
      {"Negative", {"-7", "2"}, {3, 2}},
      {"TooLarge", {"2000000000", "1"}, {2, 1}},
  };
  for (const RenumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tracks;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      // An id of empty text leaves the id attribute out entirely.
      const std::string id = c.ids[i].empty() ? "" : "id=\"" + c.ids[i] + "\" ";
      tracks.push_back(id + "fnam=\"/t" + std::to_string(i) + ".mp3\"");
    }
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("database.xml"), libraryWith(tracks)));
    ZRDatabase db;
    ASSERT_TRUE(db.load(ZRString(dir.file("database.xml")), nullptr, nullptr));
    // Renumbering drops no track.
    ASSERT_EQ(db.getTrackCount(), static_cast<int>(c.ids.size()));
    int32_t largest = -1;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      TZRDatabaseTrack t;
      // Ids may have changed, so each track is found by its path.
      ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, ZRString("/t" + std::to_string(i) + ".mp3"), &t));
      EXPECT_EQ(t.id, c.expected[i]) << "track " << i;
      largest = std::max(largest, t.id);
    }
    // New tracks never take a loaded id.
    TZRDatabaseTrack fresh = makeTrack("/new.mp3", "");
    // The next id handed out is one above the largest loaded id.
    EXPECT_EQ(db.addOrUpdate(&fresh), largest + 1);
  }
}

// Tracks: one without an id, then two with id 4 and different paths. According to the comment
// below, they load as 5, 4 and 6.
TEST(DatabaseFileTest, RowsFollowTheirTracksAndRowsOfMissingTracksAreDropped) {
  TempDir dir;
  // The collection's rows name 0 and 77, which no track has, and 4, whose first additional id 77
  // names nothing. Its cursor 9 is beyond its rows. The type-213 list is refused by the factory.
  const std::string lists =
      "<lists>\n"
      "  <list name=\"c\" type=\"200\" subtype=\"0\" cursor=\"9\">\n"
      "    <item id=\"0\"/>\n"
      "    <item id=\"77\"/>\n"
      "    <item id=\"4\" id2=\"77\" id3=\"0\" id5=\"4\"/>\n"
      "  </list>\n"
      "  <list name=\"odd\" type=\"213\" subtype=\"0\" cursor=\"0\">\n"
      "    <item id=\"0\"/>\n"
      "  </list>\n"
      "  <list name=\"r\" type=\"217\" subtype=\"0\" cursor=\"0\"/>\n"
      "</lists>\n";
  // The track without an id comes first, before the id it must be numbered above.
  ASSERT_TRUE(writeFile(
      dir.file("database.xml"),
      libraryWith({"fnam=\"/none.mp3\"", "id=\"4\" fnam=\"/a.mp3\"", "id=\"4\" fnam=\"/b.mp3\""}, lists)));
  ZRDatabase db;
  LoadTarget target(&db);
  LogCapture log;
  ASSERT_TRUE(db.load(ZRString(dir.file("database.xml")), &LoadTarget::factory, &target));
  // The track without an id is 5 (above 4), the repeated 4 becomes 6; rows
  // naming 4 stay with the first track of that id; 77 names nothing.
  ZRList* collection = target.list(ZRList::kTypeCollection);
  // Only the row naming 4 is left.
  EXPECT_EQ(rowIds(collection), (std::vector<int32_t>{4}));
  TZRListTrack row;
  ASSERT_TRUE(collection->getRowData(0, &row));
  ASSERT_EQ(row.additionalTracks.size(), 0u);  // id2 names nothing, so nothing after it is read
  TZRDatabaseTrack t;
  ASSERT_TRUE(db.getTrackIdData(4, &t));
  EXPECT_EQ(t.tags[kTagFileName], ZRString("/a.mp3"));
  EXPECT_EQ(collection->getMainCursor(), 0);  // clamped
  EXPECT_EQ(target.calls, 3);                 // the type-213 list got no list
  // The log counts 3 tracks, and 2 lists: the type-213 list got none.
  EXPECT_TRUE(log.contains("finish reading db (3 tracks, 2 lists)[2]"));
  // The two rows naming 0 and 77.
  EXPECT_TRUE(log.contains("2 list rows of the library file named no track"));
}

// With no file at all, the load fails quietly and the database keeps what it had.
TEST(DatabaseFileTest, MissingFileChangesNothingAndSaysNothing) {
  TempDir dir;
  ZRDatabase db;
  TZRDatabaseTrack t = makeTrack("/a.mp3", "A");
  db.addOrUpdate(&t);
  LogCapture log;
  // The track added before the load is still there.
  EXPECT_FALSE(db.load(ZRString(dir.file("database.xml")), nullptr, nullptr));
  EXPECT_EQ(db.getTrackCount(), 1);
  // Not even one log line contains "error".
  EXPECT_EQ(log.count("error"), 0);
}

// A file that is damaged in some way: read as nothing, moved aside whole,
// never written over, and the backup read in its place.
struct BadFileCase {
  // Used in SCOPED_TRACE.
  std::string name;
  std::string content;
};

// Each content must load as nothing at all.
std::vector<BadFileCase> badFiles() {
  const std::string good = goldenFile();
  std::vector<BadFileCase> cases = {
      {"Empty", ""},
      {"NotXml", "this is not xml at all"},
      {"Binary", std::string("\x00\xFF\xFE\x01\x02", 5)},
      {"WrongRoot", kHeader + "<list><song fnam=\"/a.mp3\"/></list>\n"},
      {"DuplicateAttribute", libraryWith({"id=\"1\" id=\"2\" fnam=\"/a.mp3\""})},
      {"UnclosedTrack", kHeader + "<database version=\"1\"><tracks><track id=\"1\" fnam=\"/a.mp3\">"},
      {"EntityLoop", kHeader + "<!DOCTYPE d [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n"
                               "<database><tracks><track id=\"1\" titl=\"&a;\" /></tracks></database>\n"},
  };
  // A document built by the shared helper, whose title refers to the entity l11.
  cases.push_back(
      {"ExpandingEntities",
       orvel_test::withExpandingEntities(
           "database", "<database><tracks><track id=\"1\" titl=\"&l11;\" /></tracks></database>")});
  // Cut before the first track record is whole: nothing can be read.
  const size_t firstTrackEnd = good.find("/>");
  // Cuts after 1 byte, just before <tracks>, and 5 bytes before the first track's "/>". The cut
  // offset is part of the case name.
  for (const size_t cut : {size_t{1}, good.find("<tracks>"), firstTrackEnd - 5}) {
    cases.push_back({"TruncatedAt" + std::to_string(cut), good.substr(0, cut)});
  }
  return cases;
}

// Sorted, so the comparisons below do not depend on the directory's order.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  // Sorted by name.
  std::sort(names.begin(), names.end());
  return names;
}

// For each damaged file the test checks four things: the load refuses it, it is renamed aside
// unchanged, an empty save is refused, and a save after a change writes a new file beside the kept
// one.
TEST(DatabaseFileTest, DamagedFileIsKeptAsideAndNeverWrittenOver) {
  for (const BadFileCase& c : badFiles()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("database.xml");
    ASSERT_TRUE(writeFile(path, c.content));
    ZRDatabase db;
    LoadTarget target(&db);
    LogCapture log;
    // The load reports failure and leaves the database empty.
    EXPECT_FALSE(db.load(ZRString(path), &LoadTarget::factory, &target));
    EXPECT_EQ(db.getTrackCount(), 0);
    // The factory is never called, so nothing of the damaged file becomes a list.
    EXPECT_EQ(target.calls, 0);
    EXPECT_TRUE(log.contains("could not be read; it is kept as")) << log.joined();
    std::vector<std::string> names = filesIn(dir.path());
    // A single file means database.xml itself is gone: moved, not copied.
    ASSERT_EQ(names.size(), 1u);
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(names[0].rfind("database.xml.unreadable-", 0), 0u);
    EXPECT_EQ(readFile(dir.file(names[0])), c.content);

    // Until the user changes something, nothing is saved: an empty library in the file's place would
    // make the next start show nothing without a word.
    EXPECT_FALSE(db.save(ZRString(path), true));
    // The refusal is logged and no file is added.
    EXPECT_TRUE(log.contains("the library is still empty")) << log.joined();
    EXPECT_EQ(filesIn(dir.path()).size(), 1u);

    // The session's library is saved in a new file; the kept one stays.
    TZRDatabaseTrack t = makeTrack("/new.mp3", "N");
    db.addOrUpdate(&t);
    ASSERT_TRUE(db.save(ZRString(path), true));
    EXPECT_EQ(readFile(dir.file(names[0])), c.content);
    // The new database.xml and the kept file; the damaged file was not made into a backup.
    EXPECT_EQ(filesIn(dir.path()).size(), 2u);
  }
}

// Two saves leave the golden file in .bak. A damaged database.xml then loads from that backup, and
// the next save writes the library again while both the damaged file and the backup stay.
TEST(DatabaseFileTest, DamagedFileFallsBackToTheBackup) {
  TempDir dir;
  const std::string path = dir.file("database.xml");
  {
    GoldenLibrary golden;
    ASSERT_TRUE(golden.db.save(ZRString(path), true));
    // The second save keeps the first file as the backup.
    ASSERT_TRUE(golden.db.save(ZRString(path), true));
  }
  // The second save moved the first file's bytes to .bak.
  ASSERT_EQ(readFile(path + ".bak"), goldenFile());
  // 300 bytes end inside the first track's line, so no record of it is whole.
  const std::string damaged = goldenFile().substr(0, 300);
  ASSERT_TRUE(writeFile(path, damaged));

  ZRDatabase db;
  LoadTarget target(&db);
  LogCapture log;
  // The load succeeds through the backup.
  ASSERT_TRUE(db.load(ZRString(path), &LoadTarget::factory, &target));
  EXPECT_TRUE(log.contains("restored from the backup"));
  EXPECT_EQ(db.getTrackCount(), 3);
  EXPECT_EQ(rowIds(target.list(ZRList::kTypeCollection)), (std::vector<int32_t>{0, 1, 2}));
  // Saving writes a new database.xml; the damaged file and the backup stay.
  ASSERT_TRUE(db.save(ZRString(path), true));
  EXPECT_EQ(readFile(path), goldenFile());
  // The backup is still the golden file after this save, because the damaged file was moved aside
  // rather than made into the backup.
  EXPECT_EQ(readFile(path + ".bak"), goldenFile());
  bool keptDamaged = false;
  // The damaged bytes are found under some name in the folder.
  for (const std::string& name : filesIn(dir.path())) keptDamaged |= readFile(dir.file(name)) == damaged;
  EXPECT_TRUE(keptDamaged);
}

// A folder sits at the file's path. The library cannot be read from it or saved over it, so the
// session goes to .bak and the folder stays untouched.
TEST(DatabaseFileTest, FileThatCannotBeMovedAsideIsNeverWrittenOver) {
  TempDir dir;
  // A folder where the file should be: it cannot be read, and stays.
  const std::string path = dir.file("database.xml");
  // The folder holds a file so that its contents can be checked afterwards.
  std::filesystem::create_directory(path);
  ASSERT_TRUE(writeFile(path + "/inside", "x"));
  {
    ZRDatabase db;
    // A folder cannot be read as the library.
    EXPECT_FALSE(db.load(ZRString(path), nullptr, nullptr));
    // Nothing to read, yet the session is saved, in the backup's place.
    TZRDatabaseTrack t = makeTrack("/session.mp3", "S");
    db.addOrUpdate(&t);
    LogCapture log;
    // The save succeeds even though database.xml cannot be replaced.
    EXPECT_TRUE(db.save(ZRString(path), false));
    EXPECT_TRUE(log.contains("could not be read and is kept as it is")) << log.joined();
    // The file inside the folder is untouched.
    EXPECT_EQ(readFile(path + "/inside"), "x");
    EXPECT_NE(readFile(path + ".bak").find("/session.mp3"), std::string::npos);
    // The user's message names the cause and where the library went.
    const std::string message = db.loadReport().messageForUser();
    EXPECT_NE(message.find("not a file"), std::string::npos) << message;
    EXPECT_NE(message.find(path + ".bak"), std::string::npos) << message;
  }
  // The next session reads the saved one and keeps saving it there.
  ZRDatabase db;
  // The path is still a folder, yet the load succeeds: the library comes from .bak.
  ASSERT_TRUE(db.load(ZRString(path), nullptr, nullptr));
  EXPECT_EQ(db.getTrackCount(), 1);
  TZRDatabaseTrack t = makeTrack("/second.mp3", "S");
  db.addOrUpdate(&t);
  ASSERT_TRUE(db.save(ZRString(path), false));
  EXPECT_NE(readFile(path + ".bak").find("/second.mp3"), std::string::npos);
  EXPECT_EQ(readFile(path + "/inside"), "x");
  // The message is given again in each session while the folder stays.
  EXPECT_NE(db.loadReport().messageForUser().find("not a file"), std::string::npos);
}

// When neither the file nor a backup can be read whole, each track and row
// of the file that can be read on its own is loaded; the damaged records are
// counted for the user, and the file stays aside as it was.
TEST(DatabaseFileTest, DamagedRecordsAreSkippedAndTheRestIsRead) {
  // A library of 1000 tracks, its list naming every track, as a save gives it.
  std::string whole;
  {
    // Built in its own scope, so the folder and database go away once the bytes are taken.
    TempDir dir;
    ZRDatabase db;
    LoadTarget lists(&db);
    for (int i = 0; i < 1000; ++i) {
      // Each path contains "Caf_", so a later case can replace one byte there.
      TZRDatabaseTrack t = makeTrack("/music/Caf_/" + std::to_string(i) + ".mp3", "Artist");
      db.addOrUpdate(&t);
      // The same collection list is returned on every pass.
      ZRList* collection = lists.list(ZRList::kTypeCollection);
      TZRListTrack row;
      row.trackId = t.id;
      // One row per track, so the list names all 1000.
      collection->addLines({row}, false);
    }
    ASSERT_TRUE(db.save(ZRString(dir.file("database.xml")), true));
    whole = readFile(dir.file("database.xml"));
  }
  // Position of occurrence n, counting from 0. The search starts one past the previous match, so a
  // match at offset 0 is never found; neither text starts the file.
  const auto nth = [&whole](const std::string& what, int n) {
    size_t at = 0;
    for (int i = 0; i <= n; ++i) at = whole.find(what, at + 1);
    return at;
  };
  struct Case {
    std::string name;
    std::string content;
    int tracks;
    int lostTracks;
    int rows;
  };
  std::string latin1 = whole;
  // Three bytes after the start of "Caf_" in track 500 (counting from 0), the '_' becomes a byte
  // that is not valid UTF-8 on its own.
  latin1[latin1.find("Caf_", nth("<track ", 500)) + 3] = '\xE9';
  std::string brokenAttribute = whole;
  // Seven bytes past its start is just after "<track ". The inserted id comes before the record's
  // own id, so the attribute is repeated.
  brokenAttribute.insert(nth("<track ", 10) + 7, "id=\"7\" ");
  std::string brokenRow = whole;
  // Six bytes past its start is just after "<item ", so an "=" with no attribute name goes into
  // row 3.
  brokenRow.insert(nth("<item ", 3) + 6, "=");
  // The expected counts are tracks read, tracks lost and rows read. For "CutInTheMiddleOfATrack",
  // tracks 0 to 699 are whole, track 700 is cut 40 bytes in and lost, and nothing of the lists is
  // left. The damaged row costs one row but no track.
  const std::vector<Case> cases = {
      {"OneByteNotUtf8", latin1, 999, 1, 999},
      {"DuplicateAttribute", brokenAttribute, 999, 1, 999},
      {"DamagedRow", brokenRow, 1000, 0, 999},
      {"CutInTheMiddleOfATrack", whole.substr(0, nth("<track ", 700) + 40), 700, 1, 0},
      {"CutAfterATrack", whole.substr(0, nth("<track ", 700) - 1), 700, 0, 0},
      {"CutInTheList", whole.substr(0, nth("<item ", 300) + 5), 1000, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("database.xml");
    ASSERT_TRUE(writeFile(path, c.content));
    ZRDatabase db;
    LoadTarget target(&db);
    LogCapture log;
    // The load succeeds by reading the records one by one.
    ASSERT_TRUE(db.load(ZRString(path), &LoadTarget::factory, &target));
    EXPECT_EQ(db.getTrackCount(), c.tracks);
    EXPECT_EQ(static_cast<int>(rowIds(target.list(ZRList::kTypeCollection)).size()), c.rows);
    if (c.lostTracks > 0) {
      EXPECT_TRUE(log.contains("is skipped")) << log.joined();
    }
    const ZRDatabase::LoadReport report = db.loadReport();
    // The report says the file was recovered, how many tracks were lost and where the file was
    // kept.
    EXPECT_TRUE(report.recovered);
    EXPECT_EQ(report.unreadableTracks, c.lostTracks);
    ASSERT_FALSE(report.keptAs.empty());
    // The kept file holds the damaged content unchanged.
    EXPECT_EQ(readFile(report.keptAs), c.content);
    const std::string message = report.messageForUser();
    // The text says "1 track" for a single lost track and "N tracks" otherwise, including "0
    // tracks".
    EXPECT_NE(message.find(std::to_string(c.lostTracks) + (c.lostTracks == 1 ? " track " : " tracks ")),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(report.keptAs), std::string::npos) << message;
    // What was read is saved as the library; the damaged file stays aside.
    ASSERT_TRUE(db.save(ZRString(path), true));
    ZRDatabase again;
    ASSERT_TRUE(again.load(ZRString(path), nullptr, nullptr));
    EXPECT_EQ(again.getTrackCount(), c.tracks);
    // A whole file gives no message for the user.
    EXPECT_TRUE(again.loadReport().messageForUser().empty());
    EXPECT_EQ(readFile(report.keptAs), c.content);
  }
}

// A save killed between naming the old file as the backup and moving that
// name into place leaves a temporary that the next save removes. The save
// itself runs in a child process, which ends at that very step (the rename
// at the top of this file), so the temporary is whatever the save names it.
TEST(DatabaseFileTest, TemporaryOfAKilledBackupIsRemovedByTheNextSave) {
  // Two saves first, so that both database.xml and .bak exist before the killed save.
  TempDir dir;
  const std::string path = dir.file("database.xml");
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack("/a.mp3", "A");
  db.addOrUpdate(&a);
  // The first save makes no backup.
  ASSERT_TRUE(db.save(ZRString(path), false));
  ASSERT_TRUE(db.save(ZRString(path), false));
  const std::string backup = path + ".bak";
  // The child gets a copy of db and of the folder's path and makes the save there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // backup lives in the child's copy of this frame until _exit, so its c_str stays valid for the
    // hook.
    endProcessAtRenameTo = backup.c_str();
    // This save ends inside rename, with status kEndedAtRename.
    db.save(ZRString(path), false);
    _exit(1);  // the save never came to its backup step
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must have exited normally, and with exactly the hook's status.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kEndedAtRename) << status;
  // The old file's second name, and the new file's temporary, are left behind.
  ASSERT_GT(filesIn(dir.path()).size(), 2u);
  // The parent's hook is still null, so this save renames normally and clears what the killed one
  // left.
  ASSERT_TRUE(db.save(ZRString(path), false));
  // Only the file and its backup remain.
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"database.xml", "database.xml.bak"}));
}

// The first save makes no backup. The second moves the first file's bytes to .bak and writes the
// new library.
TEST(DatabaseFileTest, EachSaveKeepsThePreviousFileAsTheBackup) {
  TempDir dir;
  const std::string path = dir.file("database.xml");
  ZRDatabase db;
  TZRDatabaseTrack a = makeTrack("/a.mp3", "A");
  db.addOrUpdate(&a);
  ASSERT_TRUE(db.save(ZRString(path), false));
  // Nothing existed before the first save, so there is nothing to keep as a backup.
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  const std::string first = readFile(path);
  TZRDatabaseTrack b = makeTrack("/b.mp3", "B");
  db.addOrUpdate(&b);
  ASSERT_TRUE(db.save(ZRString(path), false));
  // The backup holds exactly the file from before the change.
  EXPECT_EQ(readFile(path + ".bak"), first);
  EXPECT_NE(readFile(path), first);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"database.xml", "database.xml.bak"}));
}

// With database.xml and .bak both in place, a save that cannot write its whole file must leave
// both as they were, with no temporary left behind.
TEST(DatabaseFileTest, FullDiskKeepsTheOldFileAndTheBackup) {
  TempDir dir;
  const std::string path = dir.file("database.xml");
  ZRDatabase db;
  // 2000 tracks make the file large enough for a limit of half its size.
  for (int i = 0; i < 2000; ++i) {
    TZRDatabaseTrack t = makeTrack("/music/" + std::to_string(i) + ".mp3", "Artist", "Title");
    db.addOrUpdate(&t);
  }
  ASSERT_TRUE(db.save(ZRString(path), false));
  // This second save puts the first file in .bak.
  ASSERT_TRUE(db.save(ZRString(path), false));
  const std::string old = readFile(path);
  const std::string backup = readFile(path + ".bak");
  // A new track, so the next save has a change to write.
  TZRDatabaseTrack t = makeTrack("/music/more.mp3", "More");
  db.addOrUpdate(&t);
  LogCapture log;
  {
    // Half the old size is less than the new file needs. The braces end the limit before the reads
    // below.
    orvel_test::FileSizeLimit limit(old.size() / 2);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(db.save(ZRString(path), false));
  }
  EXPECT_TRUE(log.contains("error saving db to"));
  // database.xml is byte for byte the old file.
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(readFile(path + ".bak"), backup);
  // Two files: no temporary is left.
  EXPECT_EQ(filesIn(dir.path()).size(), 2u);  // no temporary file left
}

// A path whose folders do not exist.
TEST(DatabaseFileTest, SaveIntoAMissingFolderFails) {
  TempDir dir;
  ZRDatabase db;
  LogCapture log;
  // The save fails and logs an error.
  EXPECT_FALSE(db.save(ZRString(dir.file("no/such/database.xml")), true));
  EXPECT_TRUE(log.contains("error saving db to"));
}

// The writer process is killed at a random moment of a save, many times: the
// file is always the old or the new library, never a mixture or a part.
TEST(DatabaseFileTest, KilledWriterLeavesAWholeFile) {
  // Eight rounds. Each child fills 20000 tracks and then saves over and over until the parent
  // kills it with SIGKILL, which cannot be caught, at a random moment. Both files must end with
  // the closing tag and load with every track.
  TempDir dir;
  const std::string path = dir.file("database.xml");
  // Enough tracks that one save takes long enough to be interrupted.
  constexpr int kTracks = 20000;
  // A fixed seed makes the kill times repeat from run to run.
  std::mt19937 random(11);
  for (int round = 0; round < 8; ++round) {
    // Each round's child starts from the files the previous round left.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ZRDatabase db;
      for (int i = 0; i < kTracks; ++i) {
        TZRDatabaseTrack t = makeTrack("/music/" + std::to_string(i) + ".mp3", "Artist", "Title");
        db.addOrUpdate(&t);
      }
      // This loop never ends; the child leaves it only when killed, so it never returns into the
      // test framework.
      for (int n = 0;; ++n) {
        TZRDatabaseTrack t;
        db.getTrackIdData(0, &t);
        t.tags[kTagTitle] = ZRString("save " + std::to_string(n));
        db.addOrUpdate(&t);
        db.save(ZRString(path), false);
      }
    }
    // 150 + random() % 250 gives 150 to 399 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 250));
    // SIGKILL stops the child wherever it is, possibly in the middle of a write.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child was killed before its first save ended, so there is nothing to check.
    if (!std::filesystem::exists(path)) continue;  // killed before the first save ended
    for (const std::string& file : {path, path + ".bak"}) {
      if (!std::filesystem::exists(file)) continue;
      const std::string content = readFile(file);
      // The size check keeps the substr below from running before the start.
      ASSERT_GE(content.size(), 12u);
      EXPECT_EQ(content.substr(content.size() - 12), "</database>\n") << "round " << round;
      ZRDatabase db;
      // Each file on its own loads with all 20000 tracks, so neither is a mixture.
      ASSERT_TRUE(db.load(ZRString(file), nullptr, nullptr)) << "round " << round;
      EXPECT_EQ(db.getTrackCount(), kTracks);
    }
  }
}

// The background saver rests while nothing is unsaved, and each change wakes it: one of the library, of a
// list's rows, of a list's name. Each is saved after its quiet moment, and the saver rests again.
TEST(DatabaseFileTest, ChangesAreSavedInTheBackgroundAfterAQuietMoment) {
  // A track, a row and a list name each wake the background saver once. The test waits for each to
  // reach the file and checks that the saver rests between changes.
  TempDir dir;
  const std::string path = dir.file("database.xml");
  ZRDatabase db;
  ScopedList list(&db, ZRList::kTypeUserList, "set");
  db.startAutoSave(ZRString(path), 100, 1000);
  // Rereads the file every 20 ms until the text appears or a scaled 10-second bound passes.
  const auto waitFor = [&path](const std::string& text) {
    const auto deadline =
        std::chrono::steady_clock::now() + orvel_test::scaledBound(std::chrono::seconds(10));
    while (std::chrono::steady_clock::now() < deadline) {
      if (readFile(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  // Checked before any change, while nothing is unsaved.
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("saveDB")) << "the saver looks with nothing unsaved";
  TZRDatabaseTrack t = makeTrack("/music/first.mp3", "First");
  const int id = db.addOrUpdate(&t);
  EXPECT_TRUE(waitFor("/music/first.mp3"));
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("saveDB")) << "the saver looks after saving";
  // A row added to the user list is the second change.
  list->addLine(rowOf(id), -1, true);
  EXPECT_TRUE(waitFor("<item id=\"" + std::to_string(id) + "\"/>"));
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("saveDB"));
  // A filter is the user's view: the background save neither ends it nor
  // writes the filtered rows only.
  const int32_t genres[] = {99, -1};
  list->filter(genres, -1, -1, -1, -1, -1, ZRString(), ZRString(), false, -1, -1, false);
  ASSERT_TRUE(list->isFiltered());
  // The list's name is the third change.
  list->setName("renamed");
  EXPECT_TRUE(waitFor("name=\"renamed\""));
  EXPECT_TRUE(list->isFiltered());
  // The filtered list is still saved with all its rows.
  EXPECT_NE(readFile(path).find("<item id=\"" + std::to_string(id) + "\"/>"), std::string::npos);
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("saveDB"));
  // Stopped before the list and the database go out of scope.
  db.stopAutoSave();
}

// A second thread adds tracks, rows and highlights while this thread saves 20 times. The last file
// must load with each of its rows naming a track of that file.
TEST(DatabaseFileTest, SaveRunsSafelyWhileTracksAreAddedAndChanged) {
  TempDir dir;
  const std::string path = dir.file("database.xml");
  ZRDatabase db;
  // Loaded back as the one user list.
  ScopedList list(&db);
  std::atomic<bool> stop{false};
  // Each pass adds one track and one row naming it.
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      TZRDatabaseTrack t = makeTrack("/music/" + std::to_string(i) + ".mp3", "A");
      const int id = db.addOrUpdate(&t);
      list->addLine(rowOf(id), -1, false);
      db.setHighlight(id, i % 7);
    }
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(db.save(ZRString(path), true));
  // The writer sees the flag at its next pass; join waits for it before the load.
  stop.store(true);
  writer.join();
  ZRDatabase loaded;
  LoadTarget target(&loaded);
  LogCapture log;
  ASSERT_TRUE(loaded.load(ZRString(path), &LoadTarget::factory, &target));
  ASSERT_EQ(target.userLists.size(), 1u);
  // Every row of the file names a track of the file (tracks added after the
  // rows were taken may have no row yet).
  EXPECT_FALSE(log.contains("named no track"));
  EXPECT_GT(target.userLists[0]->get()->getCount(), 0);
  // Each track has at most one row, so rows cannot outnumber tracks.
  EXPECT_LE(target.userLists[0]->get()->getCount(), loaded.getTrackCount());
}

// ---- What the reader makes of every form a value can take, pinned ----

// Forms of each kind of value, the well-made ones the writer gives and those
// a hand-edited or foreign file brings.
const char* const kNumberForms[] = {"0",
                                    "12",
                                    "-5",
                                    " 42",
                                    "+7",
                                    "0x1A",
                                    "1e3",
                                    "3.75",
                                    "-0.0000",
                                    "128.5000",
                                    "nan",
                                    "inf",
                                    "-inf",
                                    "1e999",
                                    "99999999999",
                                    "",
                                    "abc",
                                    "12abc",
                                    "\t-3.5e2x",
                                    ".5",
                                    "5.",
                                    "1,5",
                                    "2147483648",
                                    "-2147483649",
                                    "9223372036854775808",
                                    "0.1",
                                    "1e-50",
                                    "00017",
                                    "64.2500",
                                    "-99999999999999999999",
                                    "0x1p3",
                                    "1.17549435e-38",
                                    "3.4028236e38",
                                    "&#49;2",
                                    "7 "};
// Cases and spellings of true and false, plus near misses such as "truex" and "Yes " with a
// trailing space.
const char* const kBooleanForms[] = {"true", "TRUE", "yes", "Y",     "1",    "ok", "OK",
                                     "no",   "0",    "",    "truex", "Yes ", "y",  "false"};
// Plain and multi-byte UTF-8, entity and character references, raw tabs and newlines, spaces at
// both ends, and an empty text.
const char* const kTextForms[] = {"Plain",
                                  "Caf\xC3\xA9",
                                  "&amp;&lt;&gt;&quot;&apos;",
                                  "&#x1F600; emoji \xF0\x9F\x8E\xB5",
                                  "tab&#9;and&#10;line",
                                  "  spaced  ",
                                  "line\nbreak\ttab",
                                  "",
                                  "R&amp;B",
                                  "&#233;t&#xE9;",
                                  "\xE4\xB8\xAD\xE6\x96\x87"};
// Colours with and without '#', in both letter cases, with bad hex digits, with too few digits,
// and empty.
const char* const kColourForms[] = {"#FF0033", "#ff000080", "FF0033",    "#GG0000",
                                    "",        "#12345",    "#000000FF", "#fff"};
// Stripes in both letter cases, a path, one digit short, bad letters, and empty.
const char* const kStripeForms[] = {"0A-0000BEEF", "0a-0000beef", "../x", "0A-0000BEE", "ZZ-00000000", ""};
// Web addresses in both cases of the scheme, a local file, another scheme, and empty.
const char* const kAddressForms[] = {"https://example.com/a.jpg", "HTTP://x/y.png", "file:///etc/shadow",
                                     "ftp://a/b", ""};

// Chooses which generator value() uses for an attribute.
enum class Form { kNumber, kBoolean, kText, kColour, kStripe, kAddress };

// Every draw comes from one engine with a fixed seed, so the same file comes out on every run; the
// pinned digests below rely on this.
struct Forms {
  // Declared with a fixed seed so that every Forms starts from the same state.
  std::mt19937 random{20261211};
  // n must be above 0. The modulo keeps results in 0 to n-1.
  size_t below(size_t n) { return static_cast<size_t>(random() % n); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
  // A whole or decimal number of up to 20 digits, now and then negative.
  std::string randomNumber() {
    // 30% of numbers are negative and have 1 to 20 digits. 60% get a point and 0 to 8 decimals, so
    // "5." can occur.
    std::string n = chance(30) ? "-" : "";
    // A count of 1 to 20 digits.
    for (size_t d = below(20) + 1; d > 0; --d) n += static_cast<char>('0' + below(10));
    // With no decimals drawn, the number ends in a bare point.
    if (chance(60)) {
      n += '.';
      for (size_t d = below(9); d > 0; --d) n += static_cast<char>('0' + below(10));
    }
    return n;
  }
  // A text of the given form; now and then one long enough to be cut, with a
  // character of several bytes across the cut.
  std::string value(Form form) {
    switch (form) {
      case Form::kNumber:
        // 40% of number values are random numbers; the rest are taken from the fixed forms.
        return chance(40) ? randomNumber() : kNumberForms[below(std::size(kNumberForms))];
      case Form::kBoolean:
        return kBooleanForms[below(std::size(kBooleanForms))];
      case Form::kText:
        // In 2% of cases: 8190 one-byte characters, one two-byte character and up to two more,
        // which is 8191 to 8193 characters, around the 8191-character read limit shown above.
        if (chance(2)) return std::string(8190, 'a') + "\xC3\xA9" + std::string(below(3), 'b');
        return kTextForms[below(std::size(kTextForms))];
      case Form::kColour:
        return kColourForms[below(std::size(kColourForms))];
      case Form::kStripe:
        return kStripeForms[below(std::size(kStripeForms))];
      case Form::kAddress:
        return kAddressForms[below(std::size(kAddressForms))];
    }
    // Reached only for a value outside the enumeration.
    return std::string();
  }
};

// Every attribute a track may have, with the form of its value.
std::vector<std::pair<std::string, Form>> trackAttributeForms() {
  // Every tag but the last (the file name, which the track loop writes itself) is given as text.
  std::vector<std::pair<std::string, Form>> names;
  for (int i = 0; i < kTagFieldCount - 1; ++i) names.emplace_back(kTagFieldIds[i], Form::kText);
  // Number attributes, including duration in seconds and the unknown "wobble".
  for (const char* n :
       {"bpm",     "suggested_bpm", "duration_ms", "duration",  "pgain",   "pitch_key", "eql",
        "eqm",     "eqh",           "currentcue",  "cue_in",    "cue_out", "size",      "gnr1",
        "gnr2",    "gnr3",          "hid",         "mediatype", "ostatus", "rating",    "playCount",
        "bitRate", "bitDepth",      "sr",          "ch",        "dtAdded", "dtPlayed",  "wobble"}) {
    names.emplace_back(n, Form::kNumber);
  }
  // The four yes/no attributes.
  for (const char* n : {"cue_in_user", "cue_out_user", "isnew", "explicit"})
    names.emplace_back(n, Form::kBoolean);
  names.emplace_back("highlightColor", Form::kColour);
  names.emplace_back("stripe", Form::kStripe);
  names.emplace_back("imgurl", Form::kAddress);
  names.emplace_back("linkedfile", Form::kText);
  // Cue and loop attributes are named from 1, as the writer names them.
  for (int i = 1; i <= TZRDatabaseTrack::kCueCount; ++i)
    names.emplace_back("cue" + std::to_string(i), Form::kNumber);
  for (int i = 1; i <= TZRDatabaseTrack::kLoopCount; ++i) {
    names.emplace_back("loop" + std::to_string(i) + "_in", Form::kNumber);
    names.emplace_back("loop" + std::to_string(i) + "_out", Form::kNumber);
  }
  return names;
}

// The leading space lets the attributes be joined directly after the tag name.
std::string attribute(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + value + "\"";
}

// A library file of 3,000 tracks and a few lists whose every attribute takes
// the forms above, in a shuffled order; ids repeat, are missing or are no
// number, rows name missing tracks and further songs with gaps.
std::string libraryOfEveryForm() {
  // Built fresh on each call from a new Forms, so the same text comes back each time.
  Forms f;
  const auto names = trackAttributeForms();
  std::string text = kHeader + "<database version=\"1\">\n<tracks>\n";
  constexpr int kTracks = 3000;
  for (int i = 0; i < kTracks; ++i) {
    std::vector<std::string> attributes;
    // 1 in 20 tracks repeats the previous track's id, 1 in 20 takes a number form, 1 in 20 has no
    // id, and the rest use their index.
    const size_t idForm = f.below(20);
    if (idForm == 0) {
      attributes.push_back(attribute("id", std::to_string(i > 0 ? i - 1 : 0)));
    } else if (idForm == 1) {
      attributes.push_back(attribute("id", kNumberForms[f.below(std::size(kNumberForms))]));
    } else if (idForm != 2) {
      attributes.push_back(attribute("id", std::to_string(i)));
    }
    // 1 in 30 paths is a random text, and 1 in 30 uses i/2, so it can repeat the path of the track
    // before.
    const size_t pathForm = f.below(30);
    attributes.push_back(
        attribute("fnam", pathForm == 0 ? f.value(Form::kText)
                                        : "/music/" + std::to_string(pathForm == 1 ? i / 2 : i) + ".mp3"));
    for (const auto& [name, form] : names) {
      // Each attribute appears with a 60% chance.
      if (f.chance(60)) attributes.push_back(attribute(name, f.value(form)));
    }
    // dtAdded missing reads as the time of the load: kept in every record so that the results stay the same.
    if (std::none_of(attributes.begin(), attributes.end(),
                     [](const std::string& a) { return a.rfind(" dtAdded=", 0) == 0; })) {
      attributes.push_back(attribute("dtAdded", "1600000000"));
    }
    // Shuffled with the same engine, so the order repeats too.
    std::shuffle(attributes.begin(), attributes.end(), f.random);
    text += "<track";
    for (const std::string& a : attributes) text += a;
    text += " />\n";
  }
  text += "</tracks>\n<lists>\n";
  // The five types the factory takes, one number it refuses, and one that is no number.
  const char* const types[] = {"200", "202", "210", "212", "217", "999", "x"};
  for (int l = 0; l < 12; ++l) {
    text += "<list" + attribute("name", f.value(Form::kText)) +
            attribute("type", types[f.below(std::size(types))]) +
            attribute("subtype", f.value(Form::kNumber)) + attribute("cursor", f.value(Form::kNumber)) +
            ">\n";
    // 0 to 299 rows per list.
    const size_t rows = f.below(300);
    for (size_t r = 0; r < rows; ++r) {
      std::vector<std::string> attributes;
      const size_t idForm = f.below(20);
      // A row id is a number form, -1, a number up to 99999 that mostly names nothing, or a track
      // index.
      attributes.push_back(attribute(
          "id", idForm == 0
                    ? f.value(Form::kNumber)
                    : (idForm == 1 ? "-1" : std::to_string(f.below(idForm == 2 ? 100000 : kTracks)))));
      // ins, added, singerName, kadj and coll each appear with a 30% chance.
      if (f.chance(30)) attributes.push_back(attribute("ins", f.value(Form::kBoolean)));
      if (f.chance(30)) attributes.push_back(attribute("added", f.value(Form::kNumber)));
      if (f.chance(30)) attributes.push_back(attribute("singerName", f.value(Form::kText)));
      if (f.chance(30)) attributes.push_back(attribute("kadj", f.value(Form::kNumber)));
      if (f.chance(30)) attributes.push_back(attribute("coll", f.value(Form::kBoolean)));
      // Additional tracks are numbered from id2.
      for (int k = 2; k < 2 + database_file::kMaxAdditionalTracks; ++k) {
        // A 20% stop at each step ends the list of additional tracks early.
        if (f.chance(20)) break;
        if (f.chance(80))
          attributes.push_back(attribute("id" + std::to_string(k),
                                         std::to_string(static_cast<int>(f.below(kTracks + 10)) - 5)));
        if (f.chance(60)) attributes.push_back(attribute("kadj" + std::to_string(k), f.value(Form::kNumber)));
      }
      std::shuffle(attributes.begin(), attributes.end(), f.random);
      text += "  <item";
      for (const std::string& a : attributes) text += a;
      text += "/>\n";
    }
    text += "</list>\n";
  }
  return text + "</lists>\n</database>\n";
}

// FNV-1a over what was read.
struct Digest {
  // The starting value and the multiplier below are the 64-bit FNV-1a constants.
  uint64_t hash = 1469598103934665603ULL;
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Each byte is XORed in and then multiplied; uint64_t arithmetic wraps modulo 2^64.
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ULL;
  }
  template <typename T>
  void value(T v) {
    // Hashes the value's bytes in memory, so the digest depends on the sizes and byte order of
    // these types.
    bytes(&v, sizeof v);
  }
  // The length goes in first, so "ab" + "c" and "a" + "bc" hash differently.
  void text(const ZRString& s) {
    value(s.utf16().size());
    bytes(s.utf16().data(), s.utf16().size() * sizeof(char16_t));
  }
};

// What a load gave: digests of every field of every track, in id order, and
// of every row of every list, in list order; a record dated at the time of
// the load counts as "now".
struct LoadedDigest {
  // A hash of every field of every track.
  uint64_t tracks = 0;
  uint64_t lists = 0;
  int trackCount = 0;
  int rowCount = 0;
};

// Unlike LoadTarget, this makes a new list for every accepted type, special ones included. It
// keeps the file's name, type and subtype in call order, which is the order the digest follows.
struct RecordingTarget {
  explicit RecordingTarget(ZRDatabase* db) : db(db) {}
  ZRDatabase* db;
  struct Made {
    ZRString name;
    int32_t type, subtype;
    std::unique_ptr<ScopedList> list;
  };
  std::vector<Made> made;
  // Refuses every type outside the five, as LoadTarget does.
  static ZRList* factory(const ZRString& name, int32_t type, int32_t subtype, void* user) {
    auto* self = static_cast<RecordingTarget*>(user);
    if (type != ZRList::kTypeCollection && type != ZRList::kTypeHistory && type != ZRList::kTypeAutomix &&
        type != ZRList::kTypeKaraokeRotation && type != ZRList::kTypeUserList) {
      return nullptr;
    }
    // Every list is named "loaded"; the name from the file goes into the digest through Made.
    self->made.push_back({name, type, subtype, std::make_unique<ScopedList>(self->db, type, "loaded")});
    return self->made.back().list->get();
  }
};

// EXPECT is used instead of ASSERT because the function returns a value, and ASSERT works only in
// functions returning void.
LoadedDigest loadAndDigest(const std::string& content) {
  TempDir dir;
  EXPECT_TRUE(writeFile(dir.file("database.xml"), content));
  ZRDatabase db;
  RecordingTarget target(&db);
  // before and after enclose the load, so any dtAdded that falls between them was set by the load.
  const int64_t before = static_cast<int64_t>(time(nullptr));
  EXPECT_TRUE(db.load(ZRString(dir.file("database.xml")), &RecordingTarget::factory, &target));
  const int64_t after = static_cast<int64_t>(time(nullptr));
  LoadedDigest out;
  out.trackCount = db.getTrackCount();
  Digest d;
  TZRDatabaseTrack t;
  // Walks ids upward from 0 and stops once every track has been found or kMaxTrackId is passed.
  for (int32_t id = 0, found = 0; found < out.trackCount && id <= database_file::kMaxTrackId; ++id) {
    if (!db.getTrackIdData(id, &t)) continue;
    ++found;
    d.value(t.id);
    // Each tag is hashed with its length.
    for (const ZRString& s : t.tags) d.text(s);
    d.value(t.highlight);
    for (float c : t.highlightColor) d.value(c);
    d.value(t.hasHighlightColor);
    d.value(t.mediaType);
    for (int32_t g : t.genres) d.value(g);
    d.value(t.size);
    d.value(t.isNew);
    d.value(t.isExplicit);
    d.value(t.durationMs);
    d.value(t.onlineStatus);
    d.value(t.rating);
    d.value(t.playCount);
    // A dtAdded taken from the load's clock hashes as -2, so the digest does not change with the
    // time of the run.
    d.value(t.dtAdded >= before && t.dtAdded <= after ? int64_t{-2} : t.dtAdded);
    d.value(t.dtPlayed);
    d.value(t.bitRate);
    d.value(t.sampleRate);
    d.value(t.channels);
    d.value(t.bitDepth);
    d.value(t.pitchKey);
    d.value(t.bpm);
    d.value(t.suggestedBpm);
    d.value(t.pgain);
    d.value(t.pgainValid);
    d.value(t.eqLow);
    d.value(t.eqMid);
    d.value(t.eqHigh);
    d.value(t.currentCue);
    for (int32_t c : t.cues) d.value(c);
    d.value(t.cueIn);
    d.value(t.cueOut);
    d.value(t.cueInUser);
    d.value(t.cueOutUser);
    for (const TZRDatabaseLoop& l : t.loops) {
      d.value(l.in);
      d.value(l.out);
    }
    d.text(t.imgUrl);
    d.text(t.linkedFile);
    d.text(t.stripe);
  }
  out.tracks = d.hash;
  Digest rows;
  // Lists are taken in the order the loader asked for them.
  for (const RecordingTarget::Made& m : target.made) {
    rows.text(m.name);
    rows.value(m.type);
    rows.value(m.subtype);
    ZRList* list = m.list->get();
    rows.value(list->getMainCursor());
    TZRListTrack row;
    // Rows are read until getRowData fails.
    for (int32_t i = 0; list->getRowData(i, &row); ++i) {
      ++out.rowCount;
      rows.value(row.trackId);
      rows.value(row.marked);
      rows.value(row.added);
      rows.text(row.singerName);
      rows.value(row.keyAdjust);
      rows.value(row.collapsed);
      for (const TZRAdditionalTrack& a : row.additionalTracks) {
        rows.value(a.trackId);
        rows.value(a.keyAdjust);
      }
    }
  }
  out.lists = rows.hash;
  return out;
}

// The digests were taken from the reader as it was before it was made
// faster; a change of any field of any record, or of any row, shows here.
TEST(DatabaseFileTest, ReaderResultsArePinned) {
  // Three files with pinned digests: the golden file, the file of every form, and that file with
  // one track damaged.
  const std::string everyForm = libraryOfEveryForm();
  std::string damaged = everyForm;
  // The first occurrence of the path gets a byte that is not valid UTF-8, so that track is lost:
  // 2999 tracks and one row fewer.
  damaged[damaged.find("/music/1500.mp3")] = '\xFF';
  struct Case {
    const char* name;
    std::string content;
    LoadedDigest expected;
  };
  // The golden file has 3 tracks and 3 + 1 + 2 + 0 + 2 = 8 rows.
  const Case cases[] = {
      {"GoldenFile", goldenFile(), {0x42d1766a0dfc877cULL, 0x91ee9430f57b1a8fULL, 3, 8}},
      {"EveryForm", everyForm, {0x878c72abc21c2b5eULL, 0xf845fc334b134f9cULL, 3000, 1201}},
      {"EveryFormDamaged", damaged, {0xa54c4347361c0bf0ULL, 0xbadaa5c08cfe1f4eULL, 2999, 1200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads from its own folder.
    const LoadedDigest got = loadAndDigest(c.content);
    EXPECT_EQ(got.trackCount, c.expected.trackCount);
    EXPECT_EQ(got.rowCount, c.expected.rowCount);
    // The digest is printed in hex on failure.
    EXPECT_EQ(got.tracks, c.expected.tracks) << std::hex << "0x" << got.tracks;
    EXPECT_EQ(got.lists, c.expected.lists) << std::hex << "0x" << got.lists;
  }
}

// A large library file is read in parts at once. Each form of it below
// reads exactly as the same file read whole (its root's start tag written
// with a space the writer never writes, so that it is not cut): nothing is
// lost or doubled at a cut, and ids are renumbered across the parts in the
// order of the file. A file the parts cannot stand for is read whole.
TEST(DatabaseFileTest, LargeFileReadInPartsReadsAsWhenReadWhole) {
  // The file of every form (its ids and paths repeat here and there).
  const std::string large = libraryOfEveryForm();
  // 4 << 20 is 4 MiB; the file must be larger than that.
  ASSERT_GT(large.size(), size_t{4} << 20);
  // The start of the track line after this share of the file.
  const auto lineAt = [&large](double share) {
    // Finds the first track line that starts after the given share of the file; the +1 steps past
    // the newline.
    return large.find("\n<track", static_cast<size_t>(static_cast<double>(large.size()) * share)) + 1;
  };
  struct Case {
    const char* name;
    std::string content;
    bool inParts;
  };
  std::string elementsInside = large;
  // Each track followed by another gets child elements in place of its " />\n". The last track,
  // followed by </tracks>, stays self-closing.
  for (size_t at = 0; (at = elementsInside.find(" />\n<track", at)) != std::string::npos;)
    elementsInside.replace(at, 4, "><x/>\n<y>\n</y>\n</track>\n"), at += 20;
  std::string damaged = large;
  // The second byte of that track's file name becomes a byte that is not valid UTF-8.
  damaged[damaged.find("fnam=", lineAt(0.7)) + 7] = '\xFF';
  // A second tracks section after the first, which is ignored: as long as
  // the first, so that taking its end for the first's would put its tracks
  // in parts of their own.
  const size_t tracksStart = large.find("<tracks>\n") + 9;
  // Each offset lands just past its tag and newline: 9 bytes for "<tracks>\n" and 10 for
  // "</tracks>\n".
  const size_t tracksEnd = large.find("</tracks>\n") + 10;
  std::string twoSections = large;
  // The copied body ends with "</tracks>\n", so the second section is closed.
  twoSections.insert(tracksEnd, "<tracks>\n" + large.substr(tracksStart, tracksEnd - tracksStart));
  // Comments, instructions, nested elements or a damaged record make the file be read whole. A
  // second tracks section still lets it be read in parts.
  const Case cases[] = {
      {"AsWritten", large, true},
      {"CommentAmongTracks", std::string(large).insert(lineAt(0.6), "<!-- </tracks> -->\n"), false},
      {"InstructionAmongTracks", std::string(large).insert(lineAt(0.3), "<?note x?>\n"), false},
      {"ElementsInsideTracks", elementsInside, false},
      {"DamagedRecordInALaterPart", damaged, false},
      {"SecondTracksSection", twoSections, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const LoadedDigest parts = loadAndDigest(c.content);
    // "read in" is logged once when the file is read in parts.
    EXPECT_EQ(log.count("read in"), c.inParts ? 1 : 0) << log.joined();
    std::string whole = c.content;
    // "<database" is 9 bytes, so "<database version" becomes "<database  version".
    whole.replace(whole.find("<database version"), 9, "<database ");
    const LoadedDigest read = loadAndDigest(whole);
    // 3000 tracks, or 2999 for the damaged file.
    EXPECT_EQ(parts.trackCount, 3000 - (c.content == damaged ? 1 : 0));
    EXPECT_EQ(parts.trackCount, read.trackCount);
    EXPECT_EQ(parts.rowCount, read.rowCount);
    // Both tracks and lists must hash the same whether the file was read in parts or whole.
    EXPECT_EQ(parts.tracks, read.tracks);
    EXPECT_EQ(parts.lists, read.lists);
  }
}

}  // namespace
