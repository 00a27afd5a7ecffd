/*
 * Reads an iTunes property-list XML file once per process into tracks keyed by Track ID and a list
 * of playlists, then imports either every track or one playlist's tracks into a ZRList. Parsing
 * walks each dictionary as alternating key and value elements (forEachEntry), and readTrack and
 * readPlaylist map the keys they know onto fields. Importing matches a track to a library record
 * by file path. A found record gets its descriptive tags replaced and only its empty key, tempo,
 * duration, rating and size filled in; a new record is built from reset defaults and stored. The
 * free functions at the end wrap the single instance and shift choice indices so that choice 0 is
 * the whole library.
 */
#include "database/zr_itunes.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/zr_cstring_utils.h"
#include "common/zr_files.h"
#include "common/zr_files_platform.h"
#include "common/zr_logging.h"
#include "common/zr_xml_utils.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "dsp/key_names.h"
#include "tags/zr_tag.h"

namespace {

// The element kinds, as XMLGetNodeType reports them, for the plist tags this reader tells apart.
enum PlistKind { kKey = 1, kInteger = 2, kString = 3, kDict = 4, kArray = 5, kBoolean = 8 };

bool isElement(const xmlNode* node) {
  return node != nullptr && node->type == XML_ELEMENT_NODE;
}

const xmlNode* nextElement(const xmlNode* node) {
  while (node != nullptr && !isElement(node)) node = node->next;
  return node;
}

// The element's own text. Entity references are left out, never expanded:
// a crafted file cannot make one short value enormous.
std::string plainText(const xmlNode* node) {
  std::string text;
  // Only direct text and CDATA children are joined, so nested elements add nothing; a null node
  // gives an empty string.
  for (const xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
        child->content != nullptr) {
      text += reinterpret_cast<const char*>(child->content);
    }
  }
  return text;
}

bool keyIs(const std::string& key, const char* name) {
  // Keys are matched ignoring ASCII case, so "track id" matches "Track ID".
  return strcasecmp(key.c_str(), name) == 0;
}

int64_t integerOf(const std::string& text) {
  // Text that is not a number gives 0, and anything after the digits is ignored, so "128.5" gives
  // 128.
  return static_cast<int64_t>(strtoll(text.c_str(), nullptr, 10));
}

int32_t clampToInt32(int64_t value) {
  // For example, 5000000000 becomes 2147483647 and -5000000000 becomes INT32_MIN; values already
  // in range pass through unchanged.
  return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value)));
}

// A true/false element, or an integer other than 0.
bool booleanOf(const xmlNode* value) {
  const int kind = XMLGetNodeType(const_cast<xmlNode*>(value));
  if (kind == kBoolean) return XMLGetNodeContentBool(const_cast<xmlNode*>(value));
  return kind == kInteger && integerOf(plainText(value)) != 0;
}

// Calls fn(key, value) for every key of a dictionary with the element that
// follows it.
template <typename Fn>
void forEachEntry(const xmlNode* dict, Fn fn) {
  // An element that is not a key is stepped over, so a stray value cannot shift the pairing. Each
  // key takes the next element as its value, and the scan resumes after that value.
  for (const xmlNode* node = nextElement(dict->children); node != nullptr;) {
    if (XMLGetNodeType(const_cast<xmlNode*>(node)) != kKey) {
      node = nextElement(node->next);
      continue;
    }
    const std::string key = plainText(node);
    const xmlNode* value = nextElement(node->next);
    // A trailing key with no value element ends the walk.
    if (value == nullptr) break;
    fn(key, value);
    node = nextElement(value->next);
  }
}

// One track dictionary; false when it has no "Track ID".
bool readTrack(const xmlNode* dict, int32_t* id, ZRiTunesTrack* track) {
  bool hasId = false;
  forEachEntry(dict, [&](const std::string& key, const xmlNode* value) {
    const int kind = XMLGetNodeType(const_cast<xmlNode*>(value));
    // Only integer and string values are read. A date, boolean or other kind under a known key is
    // ignored, and the field keeps its default.
    if (kind != kInteger && kind != kString) return;
    const std::string text = plainText(value);
    const ZRString asText(text);
    if (keyIs(key, "Track ID")) {
      *id = clampToInt32(integerOf(text));
      hasId = true;
    } else if (keyIs(key, "Name")) {
      track->tags[kTagTitle] = asText;
    } else if (keyIs(key, "Artist")) {
      track->tags[kTagArtist] = asText;
    } else if (keyIs(key, "Album")) {
      track->tags[kTagAlbum] = asText;
    } else if (keyIs(key, "Genre")) {
      track->tags[kTagGenre] = asText;
    } else if (keyIs(key, "Comments")) {
      track->tags[kTagComment] = asText;
    } else if (keyIs(key, "Track Number")) {
      track->tags[kTagTrack] = asText;
    } else if (keyIs(key, "Year")) {
      track->tags[kTagYear] = asText;
    } else if (keyIs(key, "Total Time")) {
      track->durationMs = clampToInt32(integerOf(text));
      // The time text is derived from the millisecond value rather than taken from the file.
      track->tags[kTagTime] = trackTimeText(track->durationMs);
    } else if (keyIs(key, "BPM")) {
      // The tag keeps the file's text, while tempo keeps only its integer part.
      track->tempo = clampToInt32(integerOf(text));
      track->tags[kTagBpm] = asText;
    } else if (keyIs(key, "MusicalKey")) {
      track->tags[kTagKey] = asText;
    } else if (keyIs(key, "Location")) {
      ZRString path;
      // Location holds a URL, which is turned into a path here; when this leaves the path empty,
      // importTrack later skips the track.
      convertURLToLocalFile(asText, path);
      track->tags[kTagFileName] = path;
    } else if (keyIs(key, "Rating")) {
      // Integer division truncates: 80 becomes 4, and 90 also becomes 4.
      track->rating = clampToInt32(integerOf(text) / 20);
    } else if (keyIs(key, "Size")) {
      track->size = integerOf(text);
    }
  });
  return hasId;
}

void readPlaylist(const xmlNode* dict, ZRiTunesPlaylist* playlist) {
  forEachEntry(dict, [&](const std::string& key, const xmlNode* value) {
    const int kind = XMLGetNodeType(const_cast<xmlNode*>(value));
    if (keyIs(key, "Name")) {
      playlist->name = ZRString(plainText(value));
    } else if (keyIs(key, "Playlist ID")) {
      playlist->playlistId = clampToInt32(integerOf(plainText(value)));
    } else if (keyIs(key, "Playlist Persistent ID")) {
      playlist->persistentId = ZRString(plainText(value));
    } else if (keyIs(key, "Visible")) {
      playlist->visible = booleanOf(value);
    } else if (keyIs(key, "Master")) {
      // Key order matters: Master hides the list, but a Visible entry that comes after it sets
      // visible again.
      if (booleanOf(value)) playlist->visible = false;
    } else if (keyIs(key, "Folder")) {
      playlist->folder = booleanOf(value);
    } else if (keyIs(key, "Distinguished Kind")) {
      // A built-in list counts as smart, but read() does not add the smart-list suffix to it.
      playlist->distinguished = true;
      playlist->smart = true;
    } else if (keyIs(key, "Smart Info") || keyIs(key, "Smart Criteria")) {
      playlist->smart = true;
    } else if (keyIs(key, "Playlist Items") && kind == kArray) {
      // Each item is a dictionary, and every integer value in it is taken as a track id, whatever
      // its key.
      for (const xmlNode* item = nextElement(value->children); item != nullptr;
           item = nextElement(item->next)) {
        if (XMLGetNodeType(const_cast<xmlNode*>(item)) != kDict) continue;
        forEachEntry(item, [&](const std::string&, const xmlNode* id) {
          if (XMLGetNodeType(const_cast<xmlNode*>(id)) == kInteger) {
            playlist->trackIds.push_back(clampToInt32(integerOf(plainText(id))));
          }
        });
      }
    }
  });
}

ZRString userHome() {
  const char* home = getenv("HOME");
  // A set, non-empty HOME wins; otherwise the password entry of the real user is read into a fixed
  // buffer, and a failure gives an empty string.
  if (home != nullptr && home[0] != 0) return ZRString(home);
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir) {
    return ZRString(found->pw_dir);
  }
  return ZRString();
}

}  // namespace

ZRiTunes* ZRiTunes::getInstance() {
  // A function-local static, so it is built once even if the first calls come at the same time,
  // and it is never freed; the library path is fixed for the process.
  static ZRiTunes* instance = [] {
    ZRString path;
    // The platform-reported path is used only if that file exists; otherwise the usual folders
    // under the home directory are tried in order.
    if (!getiTunesLibraryXmlPath_Apple(&path) || !FileExists(path)) {
      ZRString home = userHome();
      home.appendSeparatorIfNeeded();
      path = findLibraryFile(home);
    }
    return new ZRiTunes(path);
  }();
  return instance;
}

ZRString ZRiTunes::findLibraryFile(const ZRString& home) {
  static const char* const kPlaces[] = {
      "Music/iTunes/iTunes Music Library.xml", "Music/iTunes/iTunes Library.xml",
      "Documents/iTunes/iTunes Music Library.xml", "Documents/iTunes/iTunes Library.xml"};
  ZRString path;
  // Gives the first candidate that exists, or the last candidate when none does, so the
  // constructor's FileExists check then reports no library.
  for (const char* place : kPlaces) {
    path = home + ZRString(place);
    if (FileExists(path)) break;
  }
  return path;
}

ZRiTunes::ZRiTunes(const ZRString& libraryPath) : path_(libraryPath) {
  ok_ = FileExists(path_);
  // Anything read before a parse failure is cleared, so a failed library offers no tracks or
  // playlists.
  if (ok_ && !read()) {
    ZRLOG("error: iTunes XML parsing");
    ok_ = false;
    tracks_.clear();
    playlists_.clear();
  }
  ZRLOG("iTunesIsOK = %d (xml='%s')", ok_ ? 1 : 0, path_);
}

bool ZRiTunes::read() {
  // Nothing from the network (the document type names Apple's web site) and
  // no entity expansion.
  xmlDoc* document = readXmlFileLogged(path_.utf8().c_str(), XML_PARSE_NONET);
  if (document == nullptr) {
    ZRLOG("parseITunesXML - XML not parsed successfully");
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(document);
  bool ok = false;
  if (root == nullptr) {
    ZRLOG("parseITunesXML - XML is empty");
  } else if (xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("plist")) != 0) {
    ZRLOG("parseITunesXML - XML root node not OK");
  } else {
    // Takes the first dict child of plist, skipping any other elements before it.
    const xmlNode* dict = nextElement(root->children);
    while (dict != nullptr && XMLGetNodeType(const_cast<xmlNode*>(dict)) != kDict)
      dict = nextElement(dict->next);
    if (dict == nullptr) {
      ZRLOG("parseITunesXML - XML root dict not found");
    } else {
      // Success only needs the root dict: a file without Tracks or Playlists still counts as read,
      // with nothing in it.
      ok = true;
      forEachEntry(dict, [this](const std::string& key, const xmlNode* value) {
        const int kind = XMLGetNodeType(const_cast<xmlNode*>(value));
        if (keyIs(key, "Tracks") && kind == kDict) {
          forEachEntry(value, [this](const std::string&, const xmlNode* trackDict) {
            if (XMLGetNodeType(const_cast<xmlNode*>(trackDict)) != kDict) return;
            int32_t id = 0;
            ZRiTunesTrack track;
            // A Track ID seen twice keeps the later dictionary.
            if (readTrack(trackDict, &id, &track)) tracks_[id] = std::move(track);
          });
        } else if (keyIs(key, "Playlists") && kind == kArray) {
          for (const xmlNode* item = nextElement(value->children); item != nullptr;
               item = nextElement(item->next)) {
            if (XMLGetNodeType(const_cast<xmlNode*>(item)) != kDict) continue;
            ZRiTunesPlaylist playlist;
            readPlaylist(item, &playlist);
            // Folders, hidden lists and unnamed lists are dropped, so the index n used by
            // importIntoList and getListDetails counts only the kept playlists.
            if (playlist.folder || !playlist.visible || playlist.name.empty()) continue;
            if (playlist.smart && !playlist.distinguished) playlist.name += ZRString(" (smart list)");
            playlists_.push_back(std::move(playlist));
          }
        }
      });
    }
  }
  xmlFreeDoc(document);
  return ok;
}

void ZRiTunes::importTrack(const ZRiTunesTrack& from, ZRList* list) const {
  ZRDatabase* db = list->database();
  const ZRString& path = from.tags[kTagFileName];
  // A track without a file of its own (a stream, a purchase in the cloud) has nothing to play; records are
  // found by path, so every such track would otherwise become the one record with an empty path.
  if (path.empty()) {
    ZRLOG("iTunes import: '%s' has no file, skipped", from.tags[kTagTitle].utf8().c_str());
    return;
  }
  TZRDatabaseTrack stored;
  int32_t id = -1;
  // Sets the key text and the pitchKey derived from it together, so the two agree.
  const auto takeKey = [&from](TZRDatabaseTrack& t) {
    t.tags[kTagKey] = from.tags[kTagKey];
    t.pitchKey = getPitchKeyIndex(from.tags[kTagKey].utf8().c_str());
  };
  if (db->getTrackIdOnlyIfFound(-1, path, &stored)) {
    id = stored.id;
    // Changed under the write lock: what a deck stored meanwhile stays.
    db->changeStoredTrack(id, [&](TZRDatabaseTrack& t) {
      // These seven tags are always replaced by the iTunes values, even by empty ones; the fields
      // below are filled only where the record lacks them.
      for (const int field :
           {kTagArtist, kTagTitle, kTagGenre, kTagComment, kTagAlbum, kTagTrack, kTagYear}) {
        t.tags[field] = from.tags[field];
      }
      if (t.tags[kTagKey].empty()) takeKey(t);
      if (t.tags[kTagBpm].empty()) {
        t.tags[kTagBpm] = from.tags[kTagBpm];
        t.bpm = static_cast<float>(from.tempo);
      }
      // Duration is taken when either its text or its value is missing, and both are then replaced
      // together.
      if (t.tags[kTagTime].empty() || t.durationMs <= 0) {
        t.tags[kTagTime] = from.tags[kTagTime];
        t.durationMs = from.durationMs;
      }
      if (t.rating <= 0) t.rating = static_cast<float>(from.rating);
      if (t.size <= 0) t.size = from.size;
      // The media type is recomputed from the path only when the record has 0.
      if (t.mediaType == 0) t.mediaType = getFileMediaType(path);
    });
  } else {
    TZRDatabaseTrack t;
    // Starts from the library's defaults, then copies every tag, including the file path.
    ZRDatabase::resetTrack(&t, true);
    for (int i = 0; i < kTagFieldCount; ++i) t.tags[i] = from.tags[i];
    // Only the first of the three genre slots is set, from the genre text.
    t.genres[0] = ZRTag::getGenreIdFromString(t.tags[kTagGenre]);
    if (!t.tags[kTagKey].empty()) takeKey(t);
    t.bpm = static_cast<float>(from.tempo);
    t.durationMs = from.durationMs;
    t.rating = static_cast<float>(from.rating);
    t.size = from.size;
    t.mediaType = getFileMediaType(path);
    // Added now: a date of 0 would sort the import before everything else.
    t.dtAdded = static_cast<int64_t>(time(nullptr));
    id = db->storeTrackIfNew(&t);
  }
  // A negative id from either branch adds no row to the list.
  if (id < 0) return;
  TZRListTrack row;
  row.trackId = id;
  list->addLine(row, -1, true);
}

bool ZRiTunes::importIntoList(ZRList* list, int n) const {
  if (!list) return false;
  if (!ok_) {
    ZRLOG("iTunes import: there is no iTunes library ('%s')", path_);
    return false;
  }
  // A negative n imports every track; otherwise n indexes the kept playlists.
  if (n < 0) {
    for (const auto& entry : tracks_) importTrack(entry.second, list);
    return true;
  }
  if (static_cast<size_t>(n) >= playlists_.size()) return false;
  // Ids with no track entry are skipped. An id listed twice adds two rows, because the second call
  // finds the record stored by the first.
  for (const int32_t id : playlists_[static_cast<size_t>(n)].trackIds) {
    const auto it = tracks_.find(id);
    if (it != tracks_.end()) importTrack(it->second, list);
  }
  return true;
}

bool ZRiTunes::getListDetails(int n, ZRString* name, int32_t* id) const {
  // The outputs are set to "-" and -1 first, so callers get defined values even when false is
  // returned.
  if (name) *name = ZRString("-");
  if (id) *id = -1;
  if (!ok_ || n < 0 || static_cast<size_t>(n) >= playlists_.size()) return false;
  if (name) *name = playlists_[static_cast<size_t>(n)].name;
  if (id) *id = playlists_[static_cast<size_t>(n)].playlistId;
  return true;
}

bool iTunesIsInstalled() {
  return ZRiTunes::getInstance()->isOk();
}

int iTunesGetTotalLists() {
  const ZRiTunes* library = ZRiTunes::getInstance();
  return library->isOk() ? static_cast<int>(library->playlists().size()) : 0;
}

bool iTunesGetListDetails(int n, ZRString* name, int32_t* id) {
  return ZRiTunes::getInstance()->getListDetails(n, name, id);
}

bool iTunesGetList(int n, ZRList* list) {
  return list != nullptr && ZRiTunes::getInstance()->importIntoList(list, n);
}

std::vector<ZRString> iTunesImportChoices(const ZRiTunes& library) {
  std::vector<ZRString> choices;
  if (!library.isOk()) return choices;
  // Choice 0 is the whole library, so choice k stands for playlist k-1; iTunesImportChoice undoes
  // this shift.
  choices.emplace_back("iTunes Library");
  for (const ZRiTunesPlaylist& playlist : library.playlists()) choices.push_back(playlist.name);
  return choices;
}

bool iTunesImportChoice(const ZRiTunes& library, ZRList* list, int selection) {
  // Selection 0 becomes n = -1, the whole library. A negative selection is refused here, since
  // after the shift it would also import the whole library.
  if (selection < 0) return false;
  return library.importIntoList(list, selection - 1);
}
