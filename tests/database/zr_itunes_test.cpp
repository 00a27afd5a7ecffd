// The iTunes library file: where it is looked for, what is read from its
// tracks and playlists, broken and hostile files, importing into a list, the
// import choices and the browser plug-in that shows the playlists.

#include "database/zr_itunes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/list_test_support.h"
#include "database/xml_test_documents.h"
#include "database/zr_browser_plugin_itunes.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using orvel_test::LogCapture;
using orvel_test::makeTrack;
using orvel_test::rowIds;
using orvel_test::ScopedList;
using orvel_test::TempDir;
using orvel_test::writeFile;

// Wraps track and playlist fragments in a minimal property-list document, with a Tracks dict and a
// Playlists array. Both arguments are pasted in as they are, so callers pass text that is already
// valid XML.
std::string plist(const std::string& tracks, const std::string& playlists) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n"
         "  <key>Major Version</key><integer>1</integer>\n"
         "  <key>Tracks</key>\n  <dict>\n" +
         tracks + "  </dict>\n  <key>Playlists</key>\n  <array>\n" + playlists +
         "  </array>\n  <key>Music Folder</key><string>file:///x/</string>\n</dict>\n</plist>\n";
}

// Builds one Tracks entry whose dict key and Track ID integer carry the same id. Extra key/value
// lines can be appended through more.
std::string track(int id, const std::string& name, const std::string& location,
                  const std::string& more = "") {
  return "    <key>" + std::to_string(id) + "</key>\n    <dict>\n      <key>Track ID</key><integer>" +
         std::to_string(id) + "</integer>\n      <key>Name</key><string>" + name +
         "</string>\n      <key>Location</key><string>" + location + "</string>\n" + more + "    </dict>\n";
}

// Builds a playlist dict whose flags are raw key/value lines placed before the items. Each id
// becomes one item dict, and an empty ids vector gives an empty items array.
std::string playlist(const std::string& name, const std::string& flags, const std::vector<int>& ids) {
  std::string items;
  for (int id : ids)
    items += "      <dict><key>Track ID</key><integer>" + std::to_string(id) + "</integer></dict>\n";
  return "    <dict>\n      <key>Name</key><string>" + name + "</string>\n" + flags +
         "      <key>Playlist Items</key>\n      <array>\n" + items + "      </array>\n    </dict>\n";
}

// A library of four tracks (one without an id) and seven playlists, three of
// which are offered.
std::string sampleLibrary() {
  // Every mapped field is filled. The artist uses the &amp; entity, which the reader must turn
  // into a plain ampersand, and Play Count is a real rather than an integer.
  const std::string full =
      "      <key>Artist</key><string>Art &amp; Co</string>\n"
      "      <key>Album</key><string>Alb</string>\n"
      "      <key>Genre</key><string>Disco</string>\n"
      "      <key>Comments</key><string>note</string>\n"
      "      <key>Track Number</key><integer>4</integer>\n"
      "      <key>Year</key><integer>1979</integer>\n"
      "      <key>Total Time</key><integer>215000</integer>\n"
      "      <key>BPM</key><integer>118</integer>\n"
      "      <key>MusicalKey</key><string>Am</string>\n"
      "      <key>Rating</key><integer>80</integer>\n"
      "      <key>Size</key><integer>5000000</integer>\n"
      "      <key>Date Added</key><date>2001-01-01T00:00:00Z</date>\n"
      "      <key>Play Count</key><real>3.5</real>\n";
  const std::string tracks = track(20, "Full", "file://localhost/music/My%20Song.mp3", full) +
                             track(5, "Video", "file:///music/clip.mp4",
                                   "      <key>Size</key><integer>3000000000</integer>\n      "
                                   "<key>Rating</key><integer>0</integer>\n") +
                             track(7, "Old", "file:///music/old.mp3") +
                             track(7, "Replaced", "file:///music/replaced.mp3") +
                             "    <key>9</key><dict><key>Name</key><string>No id</string></dict>\n";
  // The master Library, the Folder, the playlist with Visible 0 and the unnamed one are not
  // offered. Music has a Distinguished Kind, Party is smart, and Warm-up carries its own Playlist
  // ID.
  const std::string playlists =
      playlist("Library", "      <key>Master</key><true/>\n      <key>Visible</key><false/>\n", {5, 7, 20}) +
      playlist("Music",
               "      <key>Distinguished Kind</key><integer>4</integer>\n      <key>Music</key><true/>\n",
               {20, 5}) +
      playlist("Folder", "      <key>Folder</key><true/>\n", {}) +
      playlist("Party", "      <key>Smart Info</key><data>AQE=</data>\n", {7, 99, 20}) +
      playlist("Hidden", "      <key>Visible</key><integer>0</integer>\n", {5}) + playlist("", "", {5}) +
      playlist("Warm-up", "      <key>Playlist ID</key><integer>4242</integer>\n", {5, 20});
  return plist(tracks, playlists);
}

// Each read writes the document to the same temp file and builds a new ZRiTunes from it, replacing
// any earlier instance, so a test can call read more than once.
struct ItunesFixture : ::testing::Test {
  TempDir dir;
  std::string path = dir.file("iTunes Music Library.xml");
  std::unique_ptr<ZRiTunes> library;
  void read(const std::string& content) {
    ASSERT_TRUE(writeFile(path, content));
    library = std::make_unique<ZRiTunes>(ZRString(path));
  }
};

TEST_F(ItunesFixture, TracksTakeTheirFieldsFromTheLibrary) {
  read(sampleLibrary());
  ASSERT_TRUE(library->isOk());
  const auto& tracks = library->tracks();
  ASSERT_EQ(tracks.size(), 3u);
  // Rating 80 is read as 4, and Total Time 215000 ms, which is 215 s, gives 03:35. The location
  // loses its scheme and host, and %20 is decoded to a space.
  const ZRiTunesTrack& full = tracks.at(20);
  EXPECT_EQ(full.tags[kTagTitle], ZRString("Full"));
  EXPECT_EQ(full.tags[kTagArtist], ZRString("Art & Co"));
  EXPECT_EQ(full.tags[kTagAlbum], ZRString("Alb"));
  EXPECT_EQ(full.tags[kTagGenre], ZRString("Disco"));
  EXPECT_EQ(full.tags[kTagComment], ZRString("note"));
  EXPECT_EQ(full.tags[kTagTrack], ZRString("4"));
  EXPECT_EQ(full.tags[kTagYear], ZRString("1979"));
  EXPECT_EQ(full.tags[kTagTime], ZRString("03:35"));
  EXPECT_EQ(full.tags[kTagBpm], ZRString("118"));
  EXPECT_EQ(full.tags[kTagKey], ZRString("Am"));
  EXPECT_EQ(full.tags[kTagFileName], ZRString("/music/My Song.mp3"));
  // Track Number goes to kTagTrack, and nothing fills kTagNumber.
  EXPECT_TRUE(full.tags[kTagNumber].empty());
  EXPECT_EQ(full.durationMs, 215000);
  EXPECT_EQ(full.tempo, 118);
  EXPECT_EQ(full.rating, 4);
  EXPECT_EQ(full.size, 5000000);
  EXPECT_EQ(tracks.at(5).size, 3000000000LL);
  EXPECT_EQ(tracks.at(5).tags[kTagFileName], ZRString("/music/clip.mp4"));
  // A later track with the same id replaces the earlier one.
  EXPECT_EQ(tracks.at(7).tags[kTagTitle], ZRString("Replaced"));
}

TEST_F(ItunesFixture, OnlyVisibleNamedPlaylistsThatAreNoFoldersAreOffered) {
  read(sampleLibrary());
  const auto& playlists = library->playlists();
  ASSERT_EQ(playlists.size(), 3u);
  EXPECT_EQ(playlists[0].name, ZRString("Music"));  // iTunes' own: no suffix
  EXPECT_EQ(playlists[0].trackIds, (std::vector<int32_t>{20, 5}));
  // A smart playlist is offered with " (smart list)" appended to its name.
  EXPECT_EQ(playlists[1].name, ZRString("Party (smart list)"));
  EXPECT_EQ(playlists[2].name, ZRString("Warm-up"));
  ZRString name;
  int32_t id = 0;
  // getListDetails counts only offered playlists and returns the name and the playlist's own id.
  // Past the end it returns false, with the name set to - and the id set to -1.
  ASSERT_TRUE(library->getListDetails(2, &name, &id));
  EXPECT_EQ(name, ZRString("Warm-up"));
  EXPECT_EQ(id, 4242);
  EXPECT_FALSE(library->getListDetails(3, &name, &id));
  EXPECT_EQ(name, ZRString("-"));
  EXPECT_EQ(id, -1);
  // The choices start with the whole library and then list the offered playlists in order, so
  // choice n+1 is playlist n.
  EXPECT_EQ(iTunesImportChoices(*library),
            (std::vector<ZRString>{"iTunes Library", "Music", "Party (smart list)", "Warm-up"}));
}

TEST_F(ItunesFixture, ImportingMakesRecordsAndRowsInLibraryOrPlaylistOrder) {
  read(sampleLibrary());
  ZRDatabase db;
  // Known already, with its own tempo and key: those stay, the title follows iTunes.
  TZRDatabaseTrack known = makeTrack("/music/My Song.mp3", "Old artist", "Old title");
  known.tags[kTagBpm] = "125.0";
  known.bpm = 125;
  known.tags[kTagKey] = "11/A";
  known.pitchKey = 1;
  known.mediaType = 0;
  const int32_t knownId = db.addOrUpdate(&known);

  ScopedList all(&db);
  // Three calls are expected for the three rows imported.
  orvel_test::CallbackCounter::calls() = 0;
  all->setListChangedCallback(&orvel_test::CallbackCounter::callback);
  // time() is read before importing so the new records' added time can be checked not to predate
  // the import.
  const int64_t before = static_cast<int64_t>(time(nullptr));
  ASSERT_TRUE(iTunesImportChoice(*library, all.get(), 0));
  EXPECT_EQ(orvel_test::CallbackCounter::calls(), 3);
  ASSERT_EQ(all->getCount(), 3);
  EXPECT_EQ(db.getTrackCount(), 3);
  TZRListTrack row;
  TZRDatabaseTrack t;
  // Ascending iTunes ids: 5, 7, 20.
  ASSERT_TRUE(all->getRowDataFull(0, &row, &t));
  EXPECT_EQ(t.tags[kTagTitle], ZRString("Video"));
  EXPECT_EQ(t.mediaType, kMediaTypeVideo);
  EXPECT_EQ(t.size, 3000000000LL);
  EXPECT_GE(t.dtAdded, before);
  // The row's own added time stays -1; only the record receives the import time.
  EXPECT_EQ(row.added, -1);
  ASSERT_TRUE(all->getRowDataFull(2, &row, &t));
  // The known record is matched by its decoded file path, so it keeps its id and no fourth record
  // is made. Artist, duration, rating and size are taken from iTunes.
  EXPECT_EQ(t.id, knownId);
  EXPECT_EQ(t.tags[kTagTitle], ZRString("Full"));
  EXPECT_EQ(t.tags[kTagArtist], ZRString("Art & Co"));
  EXPECT_EQ(t.tags[kTagBpm], ZRString("125.0"));
  EXPECT_EQ(t.bpm, 125.0f);
  EXPECT_EQ(t.tags[kTagKey], ZRString("11/A"));
  EXPECT_EQ(t.pitchKey, 1);
  EXPECT_EQ(t.durationMs, 215000);
  EXPECT_EQ(t.rating, 4.0f);
  EXPECT_EQ(t.size, 5000000);

  // A playlist in its order; an id the library lacks is skipped.
  ScopedList party(&db);
  // Choice 2 is Party, with ids 7, 99 and 20. Id 99 has no track, which leaves two rows, the first
  // being the later entry for id 7. The records made above are reused, so the count stays 3.
  ASSERT_TRUE(iTunesImportChoice(*library, party.get(), 2));
  ASSERT_EQ(party->getCount(), 2);
  ASSERT_TRUE(party->getRowDataFull(0, &row, &t));
  EXPECT_EQ(t.tags[kTagTitle], ZRString("Replaced"));
  EXPECT_EQ(db.getTrackCount(), 3);

  // importIntoList takes a playlist index, not a choice. A null list fails, and index 3 lies past
  // the three offered playlists.
  EXPECT_FALSE(library->importIntoList(nullptr, -1));
  EXPECT_FALSE(library->importIntoList(party.get(), 3));
}

// Tracks with no Location are skipped in whole-library and playlist imports alike, so two streams
// never share one record under an empty path.
TEST_F(ItunesFixture, TracksWithoutAFileAreSkippedNotMergedIntoOneRecord) {
  const std::string noLocation = "      <key>Artist</key><string>Radio</string>\n";
  const auto streamed = [&](int id, const std::string& name) {
    return "    <key>" + std::to_string(id) + "</key>\n    <dict>\n      <key>Track ID</key><integer>" +
           std::to_string(id) + "</integer>\n      <key>Name</key><string>" + name + "</string>\n" +
           noLocation + "    </dict>\n";
  };
  read(plist(streamed(1, "Stream one") + streamed(2, "Stream two") + track(3, "Local", "file:///music/l.mp3"),
             playlist("Mixed", "", {1, 2, 3})));
  ZRDatabase db;
  ScopedList all(&db);
  LogCapture log;
  ASSERT_TRUE(iTunesImportChoice(*library, all.get(), 0));
  ScopedList mixed(&db);
  ASSERT_TRUE(iTunesImportChoice(*library, mixed.get(), 1));
  for (ZRList* list : {all.get(), mixed.get()}) {
    ASSERT_EQ(list->getCount(), 1);
    TZRListTrack row;
    TZRDatabaseTrack t;
    ASSERT_TRUE(list->getRowDataFull(0, &row, &t));
    EXPECT_EQ(t.tags[kTagTitle], ZRString("Local"));
  }
  EXPECT_EQ(db.getTrackCount(), 1);
  TZRDatabaseTrack none;
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, ZRString(), &none));
  // Each skip is logged: two stream tracks in each of two imports give four lines.
  EXPECT_EQ(log.count("has no file, skipped"), 4);
}

// A track created by the import takes the library's BPM, key and genre and is stored as audio.
TEST_F(ItunesFixture, NewTrackTakesTheLibrarysTempoKeyAndGenre) {
  read(sampleLibrary());
  ZRDatabase db;
  ScopedList list(&db);
  ASSERT_TRUE(library->importIntoList(list.get(), 0));  // "Music": 20, 5
  TZRListTrack row;
  TZRDatabaseTrack t;
  ASSERT_TRUE(list->getRowDataFull(0, &row, &t));
  EXPECT_EQ(t.bpm, 118.0f);
  EXPECT_EQ(t.pitchKey, 13);  // Am
  EXPECT_EQ(t.genres[0], 4);  // Disco in the ID3v1 table
  EXPECT_EQ(t.mediaType, kMediaTypeAudio);
}

// One broken document: a trace label, the file content, and the log line it must produce.
struct BrokenCase {
  const char* name;
  std::string content;
  const char* message;
};

TEST_F(ItunesFixture, BrokenFilesBehaveAsNoLibrary) {
  const std::vector<BrokenCase> cases = {
      {"NotXml", "nothing", "parseITunesXML - XML not parsed successfully"},
      {"Truncated", sampleLibrary().substr(0, 900), "parseITunesXML - XML not parsed successfully"},
      {"WrongRoot", "<?xml version=\"1.0\"?><dict><key>Tracks</key><dict/></dict>",
       "parseITunesXML - XML root node not OK"},
      {"NoDict", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
       "parseITunesXML - XML root dict not found"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    read(c.content);
    // Each failure logs its own message plus two general lines, and leaves no playlists, no
    // choices and nothing to import.
    EXPECT_FALSE(library->isOk());
    EXPECT_TRUE(log.contains(c.message));
    EXPECT_TRUE(log.contains("error: iTunes XML parsing"));
    EXPECT_TRUE(log.contains("iTunesIsOK = 0"));
    EXPECT_TRUE(library->playlists().empty());
    EXPECT_TRUE(iTunesImportChoices(*library).empty());
    ZRDatabase db;
    ScopedList list(&db);
    EXPECT_FALSE(library->importIntoList(list.get(), -1));
  }
}

TEST_F(ItunesFixture, EntitiesAreNeverExpanded) {
  // The document is wrapped so that the reference &l11; must not be expanded. Reading must finish
  // within five seconds, and if the file is accepted, the title keeps only a and b.
  const auto start = std::chrono::steady_clock::now();
  read(orvel_test::withExpandingEntities(
      "plist",
      "<plist version=\"1.0\"><dict><key>Tracks</key><dict><key>1</key><dict>"
      "<key>Track ID</key><integer>1</integer><key>Name</key><string>a&l11;b</string>"
      "<key>Location</key><string>file:///x.mp3</string></dict></dict></dict></plist>"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  if (library->isOk()) {
    ASSERT_EQ(library->tracks().size(), 1u);
    EXPECT_EQ(library->tracks().at(1).tags[kTagTitle], ZRString("ab"));
  }
}

// findLibraryFile tries its places under the base in a fixed order and returns the first file that
// exists. As traced here, Music/iTunes/iTunes Music Library.xml comes before Music/iTunes/iTunes
// Library.xml, which comes before Documents/iTunes/iTunes Music Library.xml. With none of them
// present, the Documents/iTunes/iTunes Library.xml path is returned.
TEST(ItunesLocationTest, FirstExistingPlaceUnderHomeElseTheLast) {
  TempDir home;
  const ZRString base(home.path() + "/");
  EXPECT_EQ(ZRiTunes::findLibraryFile(base).utf8(), home.path() + "/Documents/iTunes/iTunes Library.xml");
  // Folders alone do not count; only an existing file is chosen.
  std::filesystem::create_directories(home.file("Music/iTunes"));
  std::filesystem::create_directories(home.file("Documents/iTunes"));
  writeFile(home.file("Documents/iTunes/iTunes Music Library.xml"), "x");
  EXPECT_EQ(ZRiTunes::findLibraryFile(base).utf8(),
            home.path() + "/Documents/iTunes/iTunes Music Library.xml");
  writeFile(home.file("Music/iTunes/iTunes Library.xml"), "x");
  EXPECT_EQ(ZRiTunes::findLibraryFile(base).utf8(), home.path() + "/Music/iTunes/iTunes Library.xml");
  writeFile(home.file("Music/iTunes/iTunes Music Library.xml"), "x");
  EXPECT_EQ(ZRiTunes::findLibraryFile(base).utf8(), home.path() + "/Music/iTunes/iTunes Music Library.xml");
}

TEST(ItunesLocationTest, WithoutALibraryNothingIsOffered) {
  TempDir home;
  // setenv changes HOME for the rest of the test process. With HOME pointing at an empty
  // directory, the shared instance finds no library, so nothing is installed and every list
  // request fails.
  setenv("HOME", home.path().c_str(), 1);
  EXPECT_FALSE(iTunesIsInstalled());
  EXPECT_EQ(iTunesGetTotalLists(), 0);
  ZRString name;
  int32_t id = 0;
  EXPECT_FALSE(iTunesGetListDetails(0, &name, &id));
  ZRDatabase db;
  ScopedList list(&db);
  LogCapture log;
  EXPECT_FALSE(iTunesGetList(-1, list.get()));
  EXPECT_TRUE(log.contains("there is no iTunes library"));
  EXPECT_FALSE(iTunesGetList(0, nullptr));
  EXPECT_TRUE(iTunesImportChoices(*ZRiTunes::getInstance()).empty());
}

// The browser's side, as the plug-in sees it: a tree of lines and a table of
// list slots.
class FakeBrowser : public ZRBrowserPluginHost {
 public:
  explicit FakeBrowser(ZRDatabase* db) : db_(db) {}
  // Records each node and hands out ids counting from 100, so node index i has id i + 100.
  int32_t addTreeNode(const TBrowserLine& line, bool expanded, int32_t parent) override {
    nodes.push_back({line, expanded, parent});
    return static_cast<int32_t>(nodes.size()) - 1 + 100;
  }
  // Each new list gets a slot holding a real ZRList bound to the database. Only when a line and a
  // non-negative parent are given is the line stamped with the slot number and added as a tree
  // node, with its id reported through outNodeId.
  int32_t AddNewList(const ZRString& name, bool saveInDatabase, int32_t parent, TBrowserLine* line,
                     bool expanded, int32_t* outNodeId, int32_t listType, int32_t subtype,
                     int32_t specialType, std::shared_ptr<ZRBrowserCustomData> customData) override {
    slots.push_back(
        std::make_unique<Slot>(db_, name, saveInDatabase, listType, subtype, specialType, customData));
    const int32_t slot = static_cast<int32_t>(slots.size()) - 1;
    if (line && parent >= 0) {
      line->listNumber = slot;
      const int32_t node = addTreeNode(*line, expanded, parent);
      if (outNodeId) *outNodeId = node;
    }
    return slot;
  }
  // Visible rows: the plug-in's lines in the order added.
  int32_t getListNoOfRow(int32_t row) override {
    // Maps a browser row to the list slot stored in that node's line. Rows outside the recorded
    // nodes give -1.
    return row >= 0 && row < static_cast<int32_t>(nodes.size())
               ? nodes[static_cast<size_t>(row)].line.listNumber
               : -1;
  }
  // A slot out of range gives nullptr and leaves data untouched; otherwise data receives the
  // slot's custom data.
  ZRList* getListOfSlot(int32_t slot, std::shared_ptr<ZRBrowserCustomData>* data) override {
    if (slot < 0 || slot >= static_cast<int32_t>(slots.size())) return nullptr;
    *data = slots[static_cast<size_t>(slot)]->data;
    return slots[static_cast<size_t>(slot)]->list.get();
  }

  struct Node {
    TBrowserLine line;
    bool expanded;
    int32_t parent;
  };
  // Owns the list and keeps the special type and custom data that the plug-in passed, so the test
  // can inspect them.
  struct Slot {
    Slot(ZRDatabase* db, const ZRString& name, bool save, int32_t type, int32_t subtype, int32_t special,
         std::shared_ptr<ZRBrowserCustomData> customData)
        : list(std::make_unique<ZRList>(name, save, type, subtype)), specialType(special), data(customData) {
      list->setDatabase(db);
    }
    std::unique_ptr<ZRList> list;
    int32_t specialType;
    std::shared_ptr<ZRBrowserCustomData> data;
  };
  std::vector<Node> nodes;
  std::vector<std::unique_ptr<Slot>> slots;

 private:
  ZRDatabase* db_;
};

TEST_F(ItunesFixture, PluginShowsEachPlaylistAndFillsItOnItsFirstSelection) {
  read(sampleLibrary());
  ZRDatabase db;
  FakeBrowser browser(&db);
  ZRBrowserPluginiTunes plugin(&browser, library.get());
  EXPECT_EQ(plugin.getName(), ZRString("iTunes plugin"));
  EXPECT_EQ(plugin.getPluginId(), 1);
  // init adds one root node under parent 0 and then one list node per offered playlist beneath it,
  // giving four nodes and three slots.
  plugin.init(0);
  ASSERT_EQ(browser.nodes.size(), 4u);
  const FakeBrowser::Node& node = browser.nodes[0];
  EXPECT_EQ(node.line.name, ZRString("iTunes"));
  EXPECT_EQ(node.line.type, -1);
  EXPECT_TRUE(node.line.expandable);
  EXPECT_EQ(node.line.icon, 7);
  EXPECT_EQ(node.line.plugin, &plugin);
  EXPECT_TRUE(node.expanded);
  EXPECT_EQ(node.parent, 0);
  // 100 is the first id the fake hands out, so the root was the first node added.
  EXPECT_EQ(plugin.getNodeId(), 100);
  ASSERT_EQ(browser.slots.size(), 3u);
  EXPECT_EQ(browser.nodes[2].line.name, ZRString("Party (smart list)"));
  EXPECT_EQ(browser.nodes[2].parent, 100);
  EXPECT_FALSE(browser.nodes[2].line.expandable);
  // Playlist lists are created with special type 10, are not saved in the database, and start
  // empty.
  EXPECT_EQ(browser.slots[1]->specialType, 10);
  EXPECT_FALSE(browser.slots[1]->list->getSaveInDatabase());
  EXPECT_EQ(browser.slots[1]->list->getCount(), 0);

  // Row 2 is "Party": a right-button release imports nothing, the first
  // selection imports, the second does not import again.
  plugin.clicked(2, true, 10, 10);
  EXPECT_EQ(browser.slots[1]->list->getCount(), 0);
  plugin.clicked(2, false, -1, -1);
  EXPECT_EQ(browser.slots[1]->list->getCount(), 2);
  plugin.clicked(2, false, -1, -1);
  EXPECT_EQ(browser.slots[1]->list->getCount(), 2);
  plugin.clicked(0, false, -1, -1);  // the node itself has no list
  // Row 57 is past the nodes, so clicking it does nothing.
  plugin.clicked(57, false, -1, -1);
  // Only Party's two tracks have reached the database.
  EXPECT_EQ(db.getTrackCount(), 2);

  // No icon file: no icon, whatever the size.
  EXPECT_EQ(plugin.getIconData(1, 16, true, -1), nullptr);
  EXPECT_EQ(plugin.getIconData(16, 16, true, plugin.getNodeId()), nullptr);
}

TEST_F(ItunesFixture, PluginAddsNothingWithoutPlaylists) {
  read(plist(track(1, "A", "file:///a.mp3"), ""));
  ASSERT_TRUE(library->isOk());
  ZRDatabase db;
  FakeBrowser browser(&db);
  ZRBrowserPluginiTunes plugin(&browser, library.get());
  plugin.init(0);
  // A readable library without playlists adds no root node, and a broken library adds none either.
  EXPECT_TRUE(browser.nodes.empty());
  EXPECT_EQ(plugin.getNodeId(), -1);
  read("broken");
  ZRBrowserPluginiTunes none(&browser, library.get());
  none.init(0);
  EXPECT_TRUE(browser.nodes.empty());
  EXPECT_EQ(none.getNodeId(), -1);
}

// A plug-in with an icon file that is not installed.
class IconPlugin : public ZRBrowserPlugin {
 public:
  using ZRBrowserPlugin::ZRBrowserPlugin;
  ZRString getName() override { return ZRString("icon"); }
  void init(int32_t) override {}
  void clicked(int32_t, bool, int32_t, int32_t) override {}
  // Names a file that does not exist, so icon loading stops before any decoding.
  const char* getIconFilename() override { return "no-such-icon.png"; }
};

// Counts decoder calls and returns width*height*4 zeroed bytes, four per pixel.
int decoderCalls = 0;
unsigned char* countingDecoder(const char*, int, bool, int width, int height) {
  ++decoderCalls;
  return new unsigned char[static_cast<size_t>(width * height * 4)]();
}

TEST(BrowserPluginTest, IconsNeedADecoderAndAFile) {
  IconPlugin plugin(nullptr);
  // A plug-in built on the base gets id 0, has no node (-1) and asks for no refresh.
  EXPECT_EQ(plugin.getPluginId(), 0);
  EXPECT_EQ(plugin.getNodeId(), -1);
  EXPECT_FALSE(plugin.shouldRefresh());
  LogCapture log;
  // The icon decoder is a static setting shared by all plug-ins, so the test sets it back to
  // nullptr at the end.
  ZRBrowserPlugin::setIconDecoder(nullptr);
  EXPECT_EQ(plugin.getIconData(16, 16, true, -1), nullptr);
  EXPECT_EQ(plugin.getIconData(16, 16, true, -1), nullptr);
  // Without a decoder, each request gives nullptr, but the warning is logged only once.
  EXPECT_EQ(log.count("browser plug-in icons: no image decoder installed"), 1);
  ZRBrowserPlugin::setIconDecoder(&countingDecoder);
  EXPECT_EQ(plugin.getIconData(16, 16, true, -1), nullptr);
  EXPECT_EQ(plugin.getIconData(16, 16, true, 5), nullptr);  // another plug-in's node
  // With a decoder, a missing file or another plug-in's node still gives nullptr without the
  // decoder being called.
  EXPECT_EQ(decoderCalls, 0);
  ZRBrowserPlugin::setIconDecoder(nullptr);
}

}  // namespace
