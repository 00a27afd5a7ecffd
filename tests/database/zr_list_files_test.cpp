// List files: the paths .m3u and .tvl files name (line ends, comments, old
// colon paths, addresses, relative paths, broken files), importing them into
// a list through the adding thread, and writing a list as .m3u and .csv.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/list_test_support.h"
#include "database/xml_test_documents.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "database/zr_list_file_readers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using orvel_test::LogCapture;
using orvel_test::makeTrack;
using orvel_test::readFile;
using orvel_test::rowIds;
using orvel_test::rowOf;
using orvel_test::ScopedList;
using orvel_test::TempDir;
using orvel_test::writeFile;

constexpr int kWaitMs = 20000;

// One row of the table below: the name shown by SCOPED_TRACE, the bytes written as the list file,
// and the paths readM3uFile must return, in order.
struct M3uCase {
  const char* name;
  std::string content;
  std::vector<std::string> paths;  // "@" stands for the list file's folder
};

TEST(ListFileReadersTest, M3uLinesGiveThePathsTheyName) {
  // 7 + 5000 + 4 = 5011 bytes on one line; the cases using it show that the reader drops such a
  // line whole and still reads the lines after it.
  const std::string longLine = "/music/" + std::string(5000, 'x') + ".mp3";
  // Case rules, read from the expectations: a line with two or more colons and no slash becomes a
  // /Volumes path, while a single colon is kept and taken as relative; a line that is not valid
  // UTF-8 or is one byte long gives no path; web addresses stay as written.
  const std::vector<M3uCase> cases = {
      {"CommentsAndEmptyLines", "#EXTM3U\n/a.mp3\n\n#EXTINF:1,x\n/b.mp3\n", {"/a.mp3", "/b.mp3"}},
      {"LastLineWithoutEnd", "/a.mp3\n/b.mp3", {"/a.mp3", "/b.mp3"}},
      {"CarriageReturnsAlone", "/a.mp3\r/b.mp3\r", {"/a.mp3", "/b.mp3"}},
      {"CarriageReturnsAndLineFeeds", "#EXTM3U\r\n/a.mp3\r\n/b.mp3\r\n", {"/a.mp3", "/b.mp3"}},
      {"ByteOrderMark", "\xEF\xBB\xBF/a.mp3\n", {"/a.mp3"}},
      {"OldColonPath", "Disk:Music:song.mp3\n", {"/Volumes/Disk/Music/song.mp3"}},
      {"OneColonIsRelative", "Music:song.mp3\n", {"@Music:song.mp3"}},
      {"LinuxPathWithColons", "/home/dj/a:b:c.mp3\n", {"/home/dj/a:b:c.mp3"}},
      {"FileAddress",
       "file:///home/dj/My%20Song.mp3\nfile://localhost/x/y.mp3\n",
       {"/home/dj/My Song.mp3", "/x/y.mp3"}},
      {"WebAddressAsItIs", "http://example.com/a.mp3\n", {"http://example.com/a.mp3"}},
      {"Relative", "sub/a.mp3\n../b.mp3\n", {"@sub/a.mp3", "@../b.mp3"}},
      {"TooLongLineSkipped", "/a.mp3\n" + longLine + "\n/b.mp3\n", {"/a.mp3", "/b.mp3"}},
      {"TooLongLastLine", "/a.mp3\n" + longLine, {"/a.mp3"}},
      {"NotUtf8", "/caf\xE9.mp3\n/b.mp3\n", {"/b.mp3"}},
      {"OneByteLine", "x\n/b.mp3\n", {"/b.mp3"}},
      {"Empty", "", {}},
  };
  // Each case gets a fresh folder, so the '@' paths resolve against a directory that holds only
  // this list file.
  for (const M3uCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.file("list.m3u");
    ASSERT_TRUE(writeFile(file, c.content));
    std::vector<ZRString> paths;
    // Returns true even for the Empty case, so success means only that the file could be read; an
    // empty result is not a failure.
    ASSERT_TRUE(readM3uFile(file, &paths));
    std::vector<std::string> got;
    for (const ZRString& p : paths) got.push_back(p.utf8());
    std::vector<std::string> expected;
    for (std::string p : c.paths) {
      // Turns the table's '@' into the list's folder: "@sub/a.mp3" becomes dir.path() +
      // "/sub/a.mp3", and "@../b.mp3" keeps its ".." unresolved.
      if (p[0] == '@') p = dir.path() + "/" + p.substr(1);
      expected.push_back(p);
    }
    // Order counts: the paths must come back in file order, with skipped lines leaving no gap.
    EXPECT_EQ(got, expected);
  }
  std::vector<ZRString> none;
  // A file that cannot be opened is the reader's only false result in this test.
  EXPECT_FALSE(readM3uFile("/no/such/list.m3u", &none));
}

TEST(ListFileReadersTest, TvlSongsAndBrokenTvlFiles) {
  TempDir dir;
  const std::string file = dir.file("list.tvl");
  // Only song elements directly under list with a non-empty fnam give a path; other elements, an
  // empty or missing fnam and a song nested in a song are passed over, and &amp; comes back as a
  // plain ampersand.
  ASSERT_TRUE(writeFile(file,
                        "<?xml version=\"1.0\"?>\n<list>\n  <song fnam=\"/a.mp3\" titl=\"A\"/>\n"
                        "  <other fnam=\"/x.mp3\"/>\n  <song fnam=\"\"/>\n  <song/>\n"
                        "  <song fnam=\"/b &amp; c.mp3\"><song fnam=\"/nested.mp3\"/></song>\n</list>\n"));
  std::vector<ZRString> paths;
  ASSERT_TRUE(readTvlFile(file, &paths));
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], ZRString("/a.mp3"));
  EXPECT_EQ(paths[1], ZRString("/b & c.mp3"));

  // Each document must be refused whole: empty, not XML, a root other than list, unclosed, a
  // repeated attribute, and entities that expand.
  const std::vector<std::string> broken = {
      "",
      "not xml",
      "<?xml version=\"1.0\"?>\n<playlist><song fnam=\"/a.mp3\"/></playlist>\n",
      "<list><song fnam=\"/a.mp3\">",
      "<list><song fnam=\"/a.mp3\" fnam=\"/b.mp3\"/></list>",
      orvel_test::withExpandingEntities("list", "<list><song fnam=\"/&l11;.mp3\"/></list>")};
  for (const std::string& content : broken) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(writeFile(file, content));
    std::vector<ZRString> none;
    LogCapture log;
    EXPECT_FALSE(readTvlFile(file, &none));
    EXPECT_TRUE(log.contains("error: importList: XML not ok"));
    // Nothing is added on failure, not even the song read before an unclosed tag, so a caller
    // never gets part of a broken list.
    EXPECT_TRUE(none.empty());
  }
}

// Real files for the adding thread to read.
struct Library {
  // Members are destroyed in reverse order, so the folder outlives the list and the library that
  // name its files.
  TempDir dir;
  ZRDatabase db;
  // Declared after db, so the library exists before the list is built on it.
  ScopedList list{&db};
  std::string path(const std::string& name) const { return dir.file(name); }
  void media(const std::string& name) {
    // Writes WAV content whatever the extension, so one.mp3 and two.mp3 are real readable files
    // for the adding thread.
    ASSERT_TRUE(orvel_test::writeWav16(dir.file(name), std::vector<int16_t>(882, 0), 2, 44100));
  }
  std::vector<std::string> rowNames() {
    std::vector<std::string> names;
    TZRListTrack row;
    TZRDatabaseTrack track;
    // Reads rows from 0 until getRowDataFull returns false, and collects each track's file name
    // with its extension.
    for (int32_t i = 0; list->getRowDataFull(i, &row, &track); ++i) {
      names.push_back(track.tags[kTagFileName].getNameAndExt().utf8());
    }
    return names;
  }
};

TEST(ListFilesTest, ImportQueuesEveryPathAndTheRowsFollowInOrder) {
  Library lib;
  for (const char* name : {"one.mp3", "two.mp3", "three.wav"}) lib.media(name);
  // An upper-case extension, CRLF line ends, a relative name, a file that does not exist, a
  // non-media file, an empty line and a last line with no line end, all in one file.
  ASSERT_TRUE(writeFile(lib.path("set.M3U"), "#EXTM3U\r\nthree.wav\r\n" + lib.path("one.mp3") +
                                                 "\r\nmissing.mp3\r\nnotes.txt\r\n\r\n" +
                                                 lib.path("two.mp3")));
  TZRDatabaseTrack known = makeTrack("/music/known.mp3", "K");
  // Position -1 appends; this row is already in the list before the import, and the expected names
  // show it stays first.
  lib.list->addLine(rowOf(lib.db.addOrUpdate(&known)), -1, false);
  lib.list->sort(kTagTitle, true);
  ASSERT_NE(lib.list->getSortField(), 0);
  ASSERT_TRUE(lib.list->importList(ZRString(lib.path("set.M3U")), false));
  // The import clears the sort field to 0, so the list no longer claims an order that the appended
  // rows do not follow.
  EXPECT_EQ(lib.list->getSortField(), 0);
  // importList returns before the rows exist; they come from the adding thread, so the test waits
  // for it before reading rows.
  ASSERT_TRUE(lib.db.waitUntilAddingIsDone(kWaitMs));
  EXPECT_EQ(lib.rowNames(), (std::vector<std::string>{"known.mp3", "three.wav", "one.mp3", "two.mp3"}));

  // Appending a .tvl, then replacing everything with it.
  ASSERT_TRUE(writeFile(lib.path("own.TVL"), "<list><song fnam=\"" + lib.path("two.mp3") + "\"/></list>"));
  ASSERT_TRUE(lib.list->importList(ZRString(lib.path("own.TVL")), false));
  ASSERT_TRUE(lib.db.waitUntilAddingIsDone(kWaitMs));
  // The four rows from before plus two.mp3 again: appending does not drop duplicates.
  EXPECT_EQ(lib.list->getCount(), 5);
  ASSERT_TRUE(lib.list->importList(ZRString(lib.path("own.TVL")), true));
  ASSERT_TRUE(lib.db.waitUntilAddingIsDone(kWaitMs));
  EXPECT_EQ(lib.rowNames(), (std::vector<std::string>{"two.mp3"}));
  // The known track plus the three media files: replacing the list's rows removes no library
  // records, and re-importing two.mp3 adds no second one.
  EXPECT_EQ(lib.db.getTrackCount(), 4);
}

TEST(ListFilesTest, ImportWithReplaceDropsTheFilesStillQueuedForTheList) {
  Library lib;
  for (int i = 0; i < 40; ++i) lib.media("old" + std::to_string(i) + ".wav");
  lib.media("kept.mp3");
  ASSERT_TRUE(writeFile(lib.path("set.m3u"), lib.path("kept.mp3") + "\n"));
  // A folder is still being read into the list when a list file replaces its rows.
  for (int i = 0; i < 40; ++i) lib.list->addFile(ZRString(lib.path("old" + std::to_string(i) + ".wav")));
  // Replacing the rows while the 40 files are still queued must also cancel their pending rows.
  ASSERT_TRUE(lib.list->importList(ZRString(lib.path("set.m3u")), true));
  ASSERT_TRUE(lib.db.waitUntilAddingIsDone(kWaitMs));
  // No old file arrives late after the replacement.
  EXPECT_EQ(lib.rowNames(), (std::vector<std::string>{"kept.mp3"}));
}

TEST(ListFilesTest, ImportThatFailsLeavesTheListAsItIs) {
  Library lib;
  // Track 7 is never stored, so this row stands in the list only by its id.
  lib.list->addLine(rowOf(7), -1, false);
  LogCapture log;
  EXPECT_FALSE(lib.list->importList(ZRString(lib.path("missing.m3u")), true));
  EXPECT_TRUE(log.contains("error: importList: file not found"));
  ASSERT_TRUE(writeFile(lib.path("broken.tvl"), "<list><song"));
  EXPECT_FALSE(lib.list->importList(ZRString(lib.path("broken.tvl")), true));
  ASSERT_TRUE(writeFile(lib.path("list.pls"), "[playlist]\n"));
  // An extension that neither reader handles fails, even though the file exists.
  EXPECT_FALSE(lib.list->importList(ZRString(lib.path("list.pls")), true));
  // A list that reads but names no file that exists would only empty the user's list.
  ASSERT_TRUE(writeFile(lib.path("dead.m3u"), "#EXTM3U\n/no/such/file.mp3\nnot-here.wav\n"));
  EXPECT_FALSE(lib.list->importList(ZRString(lib.path("dead.m3u")), true));
  EXPECT_TRUE(log.contains("error: importList: the list names no file that exists"));
  // After four failed imports, all asking to replace, the single original row is still there.
  EXPECT_EQ(rowIds(lib.list.get()), (std::vector<int32_t>{7}));
}

// A list of three tracks, one of them no longer stored.
struct ExportLibrary {
  TempDir dir;
  ZRDatabase db;
  ScopedList list{&db};
  // 7 + 300 + 1 + 4000 + 4 = 4312 bytes, far longer than a usual path buffer.
  std::string longPath = "/music/" + std::string(300, 'd') + "/" + std::string(4000, 'f') + ".mp3";
  ExportLibrary() {
    TZRDatabaseTrack a = makeTrack("/music/a.mp3", "Art \"The\" Ist", "Ti,tle\tTab");
    a.tags[kTagAlbum] = "Alb";
    a.tags[kTagTrack] = "3";
    a.tags[kTagYear] = "2001";
    a.tags[kTagGenre] = "House";
    a.tags[kTagTime] = "03:00";
    a.tags[kTagBpm] = "124.0";
    a.tags[kTagKey] = "08m/Am";
    a.tags[kTagComment] = "line\nbreak";
    TZRDatabaseTrack b = makeTrack(longPath, "B", "b");
    list->addLine(rowOf(db.addOrUpdate(&a)), -1, false);
    // A row whose track is not stored; both exports skip it rather than writing an empty line.
    list->addLine(rowOf(99), -1, false);
    list->addLine(rowOf(db.addOrUpdate(&b)), -1, false);
  }
};

TEST(ListFilesTest, ExportWritesPathsAndQuotedFieldsOfStoredTracks) {
  ExportLibrary lib;
  const std::string m3u = lib.dir.file("out.m3u");
  const std::string csv = lib.dir.file("out.csv");
  ASSERT_TRUE(lib.list->exportListAsM3U(ZRString(m3u)));
  // Paths are whole, however long.
  EXPECT_EQ(readFile(m3u), "/music/a.mp3\n" + lib.longPath + "\n");
  ASSERT_TRUE(lib.list->exportListAsCSV(ZRString(csv)));
  // Every field is quoted; an inner quote is doubled, a tab or line break becomes a space, and a
  // comma stays inside the quotes; a missing tag gives "".
  EXPECT_EQ(readFile(csv),
            "Artist,Title,Album,TrackNo,Year,Genre,Duration,BPM,Key,Comment,Filename\n"
            "\"Art \"\"The\"\" Ist\",\"Ti,tle Tab\",\"Alb\",\"3\",\"2001\",\"House\",\"03:00\",\"124.0\","
            "\"08m/Am\",\"line break\",\"/music/a.mp3\"\n"
            "\"B\",\"b\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"" +
                lib.longPath + "\"\n");

  ScopedList empty(&lib.db);
  // An empty list still writes its file: nothing for M3U, and only the header row for CSV.
  ASSERT_TRUE(empty->exportListAsM3U(ZRString(m3u)));
  EXPECT_EQ(readFile(m3u), "");
  ASSERT_TRUE(empty->exportListAsCSV(ZRString(csv)));
  EXPECT_EQ(readFile(csv), "Artist,Title,Album,TrackNo,Year,Genre,Duration,BPM,Key,Comment,Filename\n");
}

TEST(ListFilesTest, ExportFailuresAreReportedAndKeepTheOldFile) {
  ExportLibrary lib;
  LogCapture log;
  // A folder that does not exist is reported in the log and returns false.
  EXPECT_FALSE(lib.list->exportListAsM3U(ZRString(lib.dir.file("no/such/folder/out.m3u"))));
  EXPECT_TRUE(log.contains("error: exportList: could not open file"));

  const std::string csv = lib.dir.file("out.csv");
  ASSERT_TRUE(writeFile(csv, "old"));
  {
    orvel_test::FileSizeLimit limit(100);
    // Checks that the limit took effect, without which the write below would not fail.
    ASSERT_TRUE(limit.ok());
    // The header and the first row together pass 100 bytes, so writing fails part way through.
    EXPECT_FALSE(lib.list->exportListAsCSV(ZRString(csv)));
  }
  EXPECT_EQ(readFile(csv), "old");
  // Only out.csv is left in the folder: the failed write leaves no partial or temporary file
  // beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lib.dir.path()), {}), 1);
}

}  // namespace
