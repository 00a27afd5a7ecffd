// Reading database.xml. The whole file is read into memory first; only a
// file read to its end without an error reaches the library and the lists,
// so a truncated or damaged file changes nothing. Such a file is moved aside
// (never written over) and the backup is read in its place.

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/zr_c_numbers.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"
#include "common/zr_parallel_parts.h"
#include "common/zr_utf8_cut.h"
#include "common/zr_value_codecs.h"
#include "common/zr_xml_utils.h"
#include "database/zr_database.h"
#include "database/zr_database_file_format.h"
#include "database/zr_list.h"
#include "database/zr_record_arena.h"
#include "database/zr_sort_key_maker.h"
#include "database/zr_stored_track.h"
#include "platform/text_icu.h"

namespace {

using namespace database_file;

struct LoadedLibrary {
  // The records in the order of the file, made in arenas of their own
  // (paths apart, as the library keeps them) that the library takes over
  // whole once the ids are settled: nothing is copied twice.
  std::vector<ZRStoredTrack*> tracks;
  ZRRecordArena records;
  ZRRecordArena paths;
  // The records' sort keys made while the file was read (ZRSortKeyMaker),
  // and whether every record also has its ranks by them.
  ZRRecordArena sortKeys;
  bool ranked = false;
  std::vector<ListInFile> lists;

  // Copies the records of other after those read so far.
  void copyTracksOf(const LoadedLibrary& other) {
    for (const ZRStoredTrack* t : other.tracks)
      tracks.push_back(t->copyInto(records, paths.copy(t->text(kTagFileName))));
  }
};

enum class ReadResult { kOk, kCannotOpen, kParseError, kNotALibrary };

// The values the library writes are plain: an optional minus and up to 18
// digits, or up to 15 digits with a decimal point. Those are read here
// without the C library's general readers; anything else goes to them, so
// every value reads exactly as they read it.
bool plainInteger(std::string_view v, int64_t* out) {
  const bool negative = !v.empty() && v[0] == '-';
  const std::string_view digits = v.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 18) return false;
  int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *out = negative ? -n : n;
  return true;
}

// The attributes of one element, looked up by the position of their name in
// a fixed table: an element's attributes are walked once, whatever their
// order or number. The values are read where the parser holds them, during
// its element callback, and never copied whole.
class Attributes {
 public:
  explicit Attributes(std::vector<std::string> names) : names_(std::move(names)) {
    for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], static_cast<int>(i));
    values_.resize(names_.size());
    seenIn_.resize(names_.size(), 0);
  }

  // Takes the attributes of an element as the parser hands them over (five
  // pointers each: name, prefix, namespace, value, end of value); unknown
  // names are ignored. The values stay readable until the callback returns.
  void read(int count, const xmlChar** attributes) {
    ++element_;
    for (int i = 0; i < count; ++i) {
      const xmlChar** a = attributes + 5 * i;
      const int key = keyOf(a[0]);
      if (key < 0) continue;
      values_[static_cast<size_t>(key)] =
          std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
      seenIn_[static_cast<size_t>(key)] = element_;
    }
  }

  bool has(int key) const { return seenIn_[static_cast<size_t>(key)] == element_; }
  // Missing: -1.
  int32_t integer(int key) const {
    if (!has(key)) return -1;
    int64_t v;
    if (plainInteger(view(key), &v))
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return atoiC(terminated(key));
  }
  int64_t integer64(int key) const {
    if (!has(key)) return -1;
    int64_t v;
    if (plainInteger(view(key), &v)) return v;
    // strtoll reads integers the same in every locale and stops at the
    // range's ends instead of overflowing.
    return static_cast<int64_t>(strtoll(terminated(key), nullptr, 10));
  }
  // Missing or not a finite number: 0.
  float decimal(int key) const {
    if (!has(key)) return 0.0f;
    double d;
    if (!plainDecimal(view(key), &d)) d = atofC(terminated(key));
    const float v = static_cast<float>(d);
    return std::isfinite(v) ? v : 0.0f;
  }
  // "OK", "YES", "Y", "TRUE" or "1" in any case; missing: false.
  bool boolean(int key) const {
    if (!has(key)) return false;
    const std::string_view v = view(key);
    if (v.size() > 4) return false;
    char upper[4];
    for (size_t i = 0; i < v.size(); ++i) {
      const char c = v[i];
      upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view u(upper, v.size());
    return u == "OK" || u == "YES" || u == "Y" || u == "TRUE" || u == "1";
  }
  // As text, in the form the library keeps texts (UTF-8 that ZRString
  // takes whole; anything else reads as the empty text, as ZRString has it),
  // valid until the callback returns.
  std::string_view keptText(int key) const {
    if (!has(key)) return std::string_view();
    const std::string_view v = view(key);
    const std::string_view cut = v.substr(0, utf8CutLength(v.data(), v.size(), kXmlMaxStringBytes));
    for (const char c : cut) {
      if (static_cast<unsigned char>(c) >= 0x80)
        return platformUtf8ToUtf16(cut, scratch16_) ? cut : std::string_view();
    }
    return cut;
  }
  // Cut at 8191 bytes; missing: empty.
  ZRString text(int key) const {
    if (!has(key)) return ZRString();
    const std::string_view v = view(key);
    return ZRString(v.substr(0, utf8CutLength(v.data(), v.size(), kXmlMaxStringBytes)));
  }
  // The value as a C string (valid until the next call).
  const char* terminated(int key) const {
    scratch_.assign(view(key));
    return scratch_.c_str();
  }

 private:
  std::string_view view(int key) const { return values_[static_cast<size_t>(key)]; }

  // The parser keeps one copy of each name for the whole document, so a
  // name met once is known again by its address.
  int keyOf(const xmlChar* name) {
    const size_t start = (reinterpret_cast<uintptr_t>(name) >> 3) % kKnownSlots;
    for (size_t n = 0; n < kKnownSlots; ++n) {
      Known& slot = known_[(start + n) % kKnownSlots];
      if (slot.name == name) return slot.key;
      if (slot.name != nullptr) continue;
      const int key = keyByText(name);
      // Kept only while the table has room to spare; names beyond that are
      // looked up by their text each time.
      if (knownCount_ < kKnownSlots / 2) {
        slot = Known{name, key};
        ++knownCount_;
      }
      return key;
    }
    return keyByText(name);
  }
  int keyByText(const xmlChar* name) const {
    const auto it = index_.find(std::string_view(reinterpret_cast<const char*>(name)));
    return it == index_.end() ? -1 : it->second;
  }

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct Known {
    const xmlChar* name = nullptr;
    int key = -1;
  };
  static constexpr size_t kKnownSlots = 512;

  std::vector<std::string> names_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> index_;
  std::array<Known, kKnownSlots> known_{};
  size_t knownCount_ = 0;
  std::vector<std::string_view> values_;
  std::vector<uint64_t> seenIn_;  // the element a value was last given in
  uint64_t element_ = 0;
  mutable std::string scratch_;
  mutable std::u16string scratch16_;
};

// Track attribute keys: the fixed names first, then the numbered ones.
enum TrackKey : int {
  kId = 0,
  kFirstText = 1,  // the 12 tag fields
  kBpm = kFirstText + kTagFieldCount,
  kSuggestedBpm,
  kDurationMs,
  kDuration,
  kPgain,
  kPitchKey,
  kEqLow,
  kEqMid,
  kEqHigh,
  kCurrentCue,
  kCueIn,
  kCueOut,
  kCueInUser,
  kCueOutUser,
  kSize,
  kGenre1,
  kGenre2,
  kGenre3,
  kHighlight,
  kHighlightColor,
  kMediaType,
  kOnlineStatus,
  kImgUrl,
  kLinkedFile,
  kIsNew,
  kExplicit,
  kStripe,
  kRating,
  kPlayCount,
  kBitRate,
  kBitDepth,
  kSampleRate,
  kChannels,
  kDtAdded,
  kDtPlayed,
  kFirstCue,  // cue1 .. cue16, then loop1_in, loop1_out .. loop8_out
  kFirstLoop = kFirstCue + TZRDatabaseTrack::kCueCount,
  kTrackKeyCount = kFirstLoop + 2 * TZRDatabaseTrack::kLoopCount,
};

Attributes makeTrackAttributes() {
  std::vector<std::string> names = {"id"};
  for (int i = 0; i < kTagFieldCount; ++i) names.emplace_back(kTagFieldIds[i]);
  for (const char* name :
       {"bpm",       "suggested_bpm", "duration_ms", "duration", "pgain",    "pitch_key",      "eql",
        "eqm",       "eqh",           "currentcue",  "cue_in",   "cue_out",  "cue_in_user",    "cue_out_user",
        "size",      "gnr1",          "gnr2",        "gnr3",     "hid",      "highlightColor", "mediatype",
        "ostatus",   "imgurl",        "linkedfile",  "isnew",    "explicit", "stripe",         "rating",
        "playCount", "bitRate",       "bitDepth",    "sr",       "ch",       "dtAdded",        "dtPlayed"}) {
    names.emplace_back(name);
  }
  for (int i = 1; i <= TZRDatabaseTrack::kCueCount; ++i) names.push_back(cueName(i));
  for (int i = 1; i <= TZRDatabaseTrack::kLoopCount; ++i) {
    names.push_back(loopName(i, false));
    names.push_back(loopName(i, true));
  }
  return Attributes(std::move(names));
}

// Row attribute keys: id2/kadj2 .. id10/kadj10 follow the fixed ones.
enum RowKey : int { kRowId = 0, kMarked, kAdded, kSinger, kKeyAdjust, kCollapsed, kFirstExtra };

enum ListKey : int { kListName = 0, kListType, kListSubtype, kListCursor };

Attributes makeListAttributes() {
  return Attributes({"name", "type", "subtype", "cursor"});
}

Attributes makeRowAttributes() {
  std::vector<std::string> names = {"id", "ins", "added", "singerName", "kadj", "coll"};
  for (int k = 2; k < 2 + kMaxAdditionalTracks; ++k) {
    names.push_back(additionalIdName(k));
    names.push_back(additionalKeyName(k));
  }
  return Attributes(std::move(names));
}

// Reads the numbers into t and views of the texts into texts
// (ZRStoredTrack's order), valid until the callback returns.
void readTrack(const Attributes& a, TZRDatabaseTrack* t, std::string_view* texts, int64_t now) {
  t->id = a.integer(kId);
  for (int i = 0; i < kTagFieldCount; ++i) texts[i] = a.keptText(kFirstText + i);
  t->bpm = a.decimal(kBpm);
  t->suggestedBpm = a.has(kSuggestedBpm) ? a.decimal(kSuggestedBpm) : -1.0f;
  t->durationMs = a.integer(kDurationMs);
  if (t->durationMs < 1) {
    const int32_t seconds = a.integer(kDuration);
    t->durationMs = seconds > 0 ? (seconds > INT32_MAX / 1000 ? INT32_MAX : seconds * 1000) : seconds;
  }
  if (a.has(kPgain)) {
    t->pgain = a.decimal(kPgain);
    t->pgainValid = true;
  }
  t->pitchKey = a.integer(kPitchKey);
  t->eqLow = a.decimal(kEqLow);
  t->eqMid = a.decimal(kEqMid);
  t->eqHigh = a.decimal(kEqHigh);
  const int32_t currentCue = a.integer(kCurrentCue);
  t->currentCue = currentCue >= 1 && currentCue <= 20 ? currentCue - 1 : 0;
  for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i) t->cues[i] = std::max(a.integer(kFirstCue + i), 0);
  t->cueIn = std::max(a.integer(kCueIn), 0);
  t->cueOut = a.integer(kCueOut);
  t->cueInUser = a.boolean(kCueInUser);
  t->cueOutUser = a.boolean(kCueOutUser);
  for (int i = 0; i < TZRDatabaseTrack::kLoopCount; ++i) {
    t->loops[i].in = a.integer(kFirstLoop + 2 * i);
    t->loops[i].out = a.integer(kFirstLoop + 2 * i + 1);
  }
  t->size = a.integer64(kSize);
  t->genres[0] = a.integer(kGenre1);
  t->genres[1] = a.integer(kGenre2);
  t->genres[2] = a.integer(kGenre3);
  t->highlight = a.integer(kHighlight);
  if (a.has(kHighlightColor)) {
    const ZRColorFloat c = decodeColorStr2(a.terminated(kHighlightColor));
    t->highlightColor[0] = c.r;
    t->highlightColor[1] = c.g;
    t->highlightColor[2] = c.b;
    t->highlightColor[3] = c.a;
    t->hasHighlightColor = true;
  }
  const int32_t mediaType = a.integer(kMediaType);
  t->mediaType = mediaType >= 0 && mediaType <= 2 ? mediaType : -1;
  const int32_t onlineStatus = a.integer(kOnlineStatus);
  t->onlineStatus = onlineStatus == 2 || onlineStatus == 4 ? onlineStatus : 0;
  // The artwork cache fetches this address: nothing but the web.
  texts[ZRStoredTrack::kImgUrl] = a.keptText(kImgUrl);
  if (!texts[ZRStoredTrack::kImgUrl].empty() &&
      !isWebAddress(ZRStoredTrack::textString(texts[ZRStoredTrack::kImgUrl])))
    texts[ZRStoredTrack::kImgUrl] = std::string_view();
  texts[ZRStoredTrack::kLinkedFile] = a.keptText(kLinkedFile);
  t->isNew = a.boolean(kIsNew);
  t->isExplicit = a.boolean(kExplicit);
  // The stripe name becomes a path: only the form the library makes.
  texts[ZRStoredTrack::kStripe] = a.keptText(kStripe);
  if (!texts[ZRStoredTrack::kStripe].empty() &&
      !isStripeName(ZRStoredTrack::textString(texts[ZRStoredTrack::kStripe])))
    texts[ZRStoredTrack::kStripe] = std::string_view();
  t->rating = a.decimal(kRating);
  t->playCount = std::max(a.integer(kPlayCount), 0);
  t->bitRate = a.integer(kBitRate);
  t->bitDepth = a.integer(kBitDepth);
  t->sampleRate = a.integer(kSampleRate);
  t->channels = a.integer(kChannels);
  t->dtAdded = a.has(kDtAdded) ? a.integer64(kDtAdded) : now;
  t->dtPlayed = a.has(kDtPlayed) ? a.integer64(kDtPlayed) : 0;
}

void readRow(const Attributes& a, TZRListTrack* row) {
  row->trackId = a.integer(kRowId);
  row->marked = a.boolean(kMarked);
  row->added = a.integer64(kAdded);
  // Further tracks up to the first missing or negative one.
  for (int k = 0; k < kMaxAdditionalTracks; ++k) {
    const int id = a.integer(kFirstExtra + 2 * k);
    if (id < 0) break;
    row->additionalTracks.push_back(TZRAdditionalTrack{id, a.decimal(kFirstExtra + 2 * k + 1)});
  }
  row->singerName = a.text(kSinger);
  row->keyAdjust = a.decimal(kKeyAdjust);
  row->collapsed = a.boolean(kCollapsed);
  row->sortTag = 0;
}

// Records handed to the key maker at a time.
constexpr size_t kRecordsPerKeyBatch = 1024;

// Hands the records read since the last hand-over (*handed on) to keys,
// once they are a batch, or all of them with all; nothing without keys.
void handOverForKeys(ZRSortKeyMaker* keys, const std::vector<ZRStoredTrack*>& tracks, size_t* handed,
                     bool all) {
  if (keys == nullptr || tracks.size() == *handed || (!all && tracks.size() - *handed < kRecordsPerKeyBatch))
    return;
  keys->add(tracks.data() + *handed, tracks.size() - *handed);
  *handed = tracks.size();
}

// The reading of one file, element by element as the parser meets them.
struct FileReading {
  LoadedLibrary* out = nullptr;
  ZRSortKeyMaker* keys = nullptr;  // null: no keys made while reading
  size_t keyed = 0;                // records handed to keys so far
  Attributes track = makeTrackAttributes();
  Attributes list = makeListAttributes();
  Attributes row = makeRowAttributes();
  int64_t now = 0;
  int depth = 0;
  bool rootSeen = false;
  bool isLibrary = false;
  bool inDatabase = false;
  bool tracksSeen = false, inTracks = false;
  bool listsSeen = false, inLists = false;
  ListInFile* rows = nullptr;  // the list whose rows are being read
  std::string firstError;
};

bool is(const xmlChar* name, const char* expected) {
  return strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

void startElement(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int attributeCount, int, const xmlChar** attributes) {
  FileReading& r = *static_cast<FileReading*>(context);
  const int depth = r.depth++;
  if (depth == 0) {
    r.isLibrary = !r.rootSeen && is(name, "database");
    r.rootSeen = true;
    r.inDatabase = r.isLibrary;
  } else if (!r.inDatabase) {
    return;
  } else if (depth == 1) {
    if (!r.tracksSeen && is(name, "tracks")) {
      r.tracksSeen = r.inTracks = true;
    } else if (!r.listsSeen && is(name, "lists")) {
      r.listsSeen = r.inLists = true;
    }
  } else if (depth == 2 && r.inTracks && is(name, "track")) {
    r.track.read(attributeCount, attributes);
    TZRDatabaseTrack numbers;
    std::string_view texts[ZRStoredTrack::kTextCount];
    readTrack(r.track, &numbers, texts, r.now);
    r.out->tracks.push_back(
        ZRStoredTrack::make(numbers, texts, r.out->paths.copy(texts[kTagFileName]), r.out->records));
    handOverForKeys(r.keys, r.out->tracks, &r.keyed, false);
  } else if (depth == 2 && r.inLists && is(name, "list")) {
    r.list.read(attributeCount, attributes);
    ListInFile loaded;
    loaded.name = r.list.text(kListName);
    loaded.type = r.list.integer(kListType);
    loaded.subtype = r.list.integer(kListSubtype);
    loaded.cursor = r.list.integer(kListCursor);
    r.out->lists.push_back(std::move(loaded));
    r.rows = &r.out->lists.back();
  } else if (depth == 3 && r.rows != nullptr && is(name, "item")) {
    r.row.read(attributeCount, attributes);
    r.rows->rows.emplace_back();
    readRow(r.row, &r.rows->rows.back());
  }
}

void endElement(void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
  FileReading& r = *static_cast<FileReading*>(context);
  const int depth = --r.depth;
  if (depth == 0) {
    r.inDatabase = false;
  } else if (depth == 1 && is(name, "tracks")) {
    r.inTracks = false;
  } else if (depth == 1 && is(name, "lists")) {
    r.inLists = false;
  } else if (depth == 2 && is(name, "list")) {
    r.rows = nullptr;
  }
}

// libxml2's message for the first error, for the log.
void noteError(void* context, xmlErrorPtr error) {
  FileReading& r = *static_cast<FileReading*>(context);
  if (error == nullptr || !r.firstError.empty()) return;
  r.firstError = "line " + std::to_string(error->line) + ": " + (error->message ? error->message : "");
  while (!r.firstError.empty() && (r.firstError.back() == '\n' || r.firstError.back() == ' ')) {
    r.firstError.pop_back();
  }
}

// Runs the parser over one document (and frees it); without a path for the
// log, the caller tells what went wrong. With keys, the records read are
// handed to it as they come.
ReadResult readLibraryDocument(xmlParserCtxtPtr parser, LoadedLibrary* out, const std::string* path,
                               ZRSortKeyMaker* keys = nullptr) {
  // Nothing from the network. The parser only reports elements: no tree is
  // built and no entity declaration is taken, so a document that uses
  // entities of its own is not well-formed and nothing is ever expanded.
  // Substitution on: attribute values come with "&amp;" as "&" (else the
  // parser keeps it as "&#38;" for a tree builder).
  xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOENT);
  xmlSAXHandler handler;
  memset(&handler, 0, sizeof(handler));
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = startElement;
  handler.endElementNs = endElement;
  handler.serror = noteError;
  *parser->sax = handler;
  FileReading reading;
  reading.out = out;
  reading.keys = keys;
  reading.now = static_cast<int64_t>(time(nullptr));
  parser->userData = &reading;
  xmlParseDocument(parser);
  handOverForKeys(keys, out->tracks, &reading.keyed, true);
  const bool wellFormed = parser->wellFormed != 0 && parser->errNo == XML_ERR_OK;
  // A document type makes the parser keep a document of its own.
  if (parser->myDoc != nullptr) xmlFreeDoc(parser->myDoc);
  xmlFreeParserCtxt(parser);
  if (!wellFormed) {
    if (path != nullptr) {
      ZRLOG("error: failed to parse XML");
      if (!reading.firstError.empty()) ZRLOG("error: database.xml %s", reading.firstError);
    }
    return ReadResult::kParseError;
  }
  if (!reading.isLibrary) {
    if (path != nullptr) ZRLOG("error: '%s' is not a library file (its root element is not database)", *path);
    return ReadResult::kNotALibrary;
  }
  return ReadResult::kOk;
}

// The bytes of one part of a file the library wrote, read as a document of
// its own: the start tags of the root and of the tracks, then the part's
// bytes where they are in the file, then (for a part of the tracks) the
// end tags.
struct PartSource {
  std::array<std::string_view, 3> pieces;
  size_t piece = 0;

  static int read(void* context, char* buffer, int length) {
    auto& s = *static_cast<PartSource*>(context);
    while (s.piece < s.pieces.size() && s.pieces[s.piece].empty()) ++s.piece;
    if (s.piece == s.pieces.size() || length <= 0) return 0;
    std::string_view& p = s.pieces[s.piece];
    const size_t n = std::min(p.size(), static_cast<size_t>(length));
    memcpy(buffer, p.data(), n);
    p.remove_prefix(n);
    return static_cast<int>(n);
  }
  static int close(void*) { return 0; }
};

// The file mapped for reading; empty when it cannot be.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    void* at = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
      at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) return;
    data_ = static_cast<const char*>(at);
    size_ = static_cast<size_t>(st.st_size);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view bytes() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// Whether bytes hold markup other than elements (a comment, a character data
// section, a declaration or a processing instruction).
bool holdsOtherMarkup(std::string_view bytes) {
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while ((at = static_cast<const char*>(memchr(at, '<', static_cast<size_t>(end - at)))) != nullptr) {
    if (++at == end) return false;
    if (*at == '!' || *at == '?') return true;
  }
  return false;
}

// A large file the library wrote is read in parts at once, each part by a
// parser of its own on a thread of its own: the tracks cut into parts at the
// start of an element, and the rest of the file from the tracks' end tag.
// Only a file whose head is byte for byte the writer's and whose tracks hold
// nothing but elements is cut: every '<' between its tracks' tags starts a
// tag there, so each part, read after the start tags of the root and of the
// tracks, means what it means in the whole file, and the whole file is
// well-formed exactly when every part is (a cut through an element that
// holds others leaves parts that are not, and the file is then read whole).
// False when the file is not cut or a part could not be read: nothing of it
// is kept and the caller reads the file whole (which logs what is wrong).
constexpr std::string_view kWrittenHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<database version=\"1\">\n<tracks>\n";
constexpr std::string_view kPartStart = "<database><tracks>";
constexpr std::string_view kTracksEnd = "</tracks>";
constexpr std::string_view kPartEnd = "</tracks></database>";
constexpr size_t kBytesPerPart = size_t{1} << 20;
constexpr size_t kMaxParts = 8;

// Where text first holds what, from from on (npos: nowhere), looked for in
// parts at once: the first look at a mapped file's page costs more than
// reading it, and a library's tracks take most of its file.
size_t findInParts(std::string_view text, std::string_view what, size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  const size_t length = text.size() - from;
  const size_t parts = partsFor(length, kBytesPerPart, kMaxParts);
  std::vector<size_t> found(parts, std::string_view::npos);
  runInParts("readDBPart", parts, [&](size_t p) {
    const size_t start = from + length / parts * p;
    // Each part also looks at the start of the next, for a text that
    // begins in it and ends there.
    const size_t end = p + 1 == parts
                           ? text.size()
                           : std::min(text.size(), from + length / parts * (p + 1) + what.size() - 1);
    const void* at = memmem(text.data() + start, end - start, what.data(), what.size());
    if (at != nullptr) found[p] = static_cast<size_t>(static_cast<const char*>(at) - text.data());
  });
  return *std::min_element(found.begin(), found.end());
}

bool readLibraryFileInParts(const std::string& path, size_t size, LoadedLibrary* out) {
  if (size < 2 * kBytesPerPart) return false;
  const MappedFile file(path);
  const std::string_view bytes = file.bytes();
  if (bytes.substr(0, kWrittenHead.size()) != kWrittenHead) return false;
  const size_t tracksEnd = findInParts(bytes, kTracksEnd, kWrittenHead.size());
  if (tracksEnd == std::string_view::npos) return false;
  const std::string_view tracks = bytes.substr(kWrittenHead.size(), tracksEnd - kWrittenHead.size());
  const size_t trackParts = partsFor(tracks.size(), kBytesPerPart, kMaxParts);
  if (trackParts < 2) return false;
  // The parts of the tracks, each from the start of an element (the first
  // '<' of a line) to the next one's start, then the rest of the file.
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t p = 1; p <= trackParts; ++p) {
    size_t to = tracks.size();
    if (p < trackParts) {
      const size_t line = tracks.find("\n<", std::max(from, tracks.size() / trackParts * p));
      to = line == std::string_view::npos ? tracks.size() : line + 1;
    }
    if (to > from) parts.push_back(tracks.substr(from, to - from));
    from = to;
  }
  const size_t restPart = parts.size();
  parts.push_back(bytes.substr(tracksEnd));

  // libxml2 sets itself up once, before threads parse at once.
  xmlInitParser();
  // Each part keys its own records once it has read them; the runs are
  // merged and the records ranked at the end (the maker goes first: it may
  // still hold records of a part).
  std::vector<LoadedLibrary> read(parts.size());
  ZRSortKeyMaker keys(0);
  std::vector<char> readWhole(parts.size(), 0);
  runInParts("readDBPart", parts.size(), [&](size_t p) {
    if (p != restPart && holdsOtherMarkup(parts[p])) return;
    read[p].records.expect(parts[p].size() / 2);
    PartSource source{{kPartStart, parts[p], p == restPart ? std::string_view() : kPartEnd}};
    xmlParserCtxtPtr parser = xmlCreateIOParserCtxt(nullptr, nullptr, &PartSource::read, &PartSource::close,
                                                    &source, XML_CHAR_ENCODING_UTF8);
    if (parser == nullptr) return;
    readWhole[p] = readLibraryDocument(parser, &read[p], nullptr) == ReadResult::kOk;
    if (readWhole[p]) keys.keyHere(read[p].tracks.data(), read[p].tracks.size());
  });
  if (std::find(readWhole.begin(), readWhole.end(), 0) != readWhole.end()) return false;
  size_t count = 0;
  for (const LoadedLibrary& part : read) count += part.tracks.size();
  out->tracks.reserve(count);
  for (LoadedLibrary& part : read) {
    out->tracks.insert(out->tracks.end(), part.tracks.begin(), part.tracks.end());
    out->records.adopt(std::move(part.records));
    out->paths.adopt(std::move(part.paths));
  }
  out->lists = std::move(read[restPart].lists);
  out->sortKeys = keys.finish();
  out->ranked = keys.ranked();
  ZRLOG("the library file was read in %d parts at once", static_cast<int>(parts.size()));
  return true;
}

ReadResult readLibraryFile(const std::string& path, LoadedLibrary* out) {
  // The records take about half the file's size: one block for them all;
  // their sort keys (made and ordered meanwhile on the key maker's thread)
  // about a tenth.
  struct stat st;
  size_t size = 0;
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) size = static_cast<size_t>(st.st_size);
  if (readLibraryFileInParts(path, size, out)) return ReadResult::kOk;
  if (size > 0) out->records.expect(size / 2);
  xmlParserCtxtPtr parser = xmlCreateFileParserCtxt(path.c_str());
  if (parser == nullptr) {
    ZRLOG("error: cannot open xml reader");
    return ReadResult::kCannotOpen;
  }
  ZRSortKeyMaker keys(size / 10);
  const ReadResult result = readLibraryDocument(parser, out, &path, &keys);
  out->sortKeys = keys.finish();
  out->ranked = result == ReadResult::kOk && keys.ranked();
  return result;
}

// Reads one record of a damaged file on its own, inside the elements that
// hold it in a whole file; false when the record itself is damaged.
bool readRecord(const std::string& opening, std::string_view record, const std::string& closing,
                LoadedLibrary* out) {
  const std::string document = opening + std::string(record) + closing;
  if (document.size() > static_cast<size_t>(INT32_MAX)) return false;
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(document.data(), static_cast<int>(document.size()));
  if (parser == nullptr) return false;
  return readLibraryDocument(parser, out, nullptr) == ReadResult::kOk;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// What could be read of a file the parser refused: each track and each row
// is one element of its own, so a damaged record (bytes that are not UTF-8,
// a broken attribute, the cut of a truncated file) costs that record only.
// Elements are taken from one '<' to the next (attribute values never hold
// one), in the places a whole file has them; a file whose first element is
// not the library's gives nothing.
struct Recovered {
  LoadedLibrary library;
  int lostTracks = 0;
  int lostRows = 0;
  int lostLists = 0;
};

Recovered recoverRecords(const std::string& content) {
  constexpr int kLoggedRecords = 20;
  Recovered r;
  // The records' keys and ranks are made on the key maker's thread while
  // the rest is read, as for a whole file: the library's write lock is
  // not held while a hundred thousand texts are collated.
  ZRSortKeyMaker keys(content.size() / 10);
  size_t keyed = 0;
  enum class Where { kBeforeRoot, kInRoot, kInTracks, kInLists, kInList, kInListSkipped, kDone };
  Where where = Where::kBeforeRoot;
  int logged = 0;
  auto lose = [&](int* counter, const char* what, size_t at) {
    ++*counter;
    if (logged++ < kLoggedRecords)
      ZRLOG("error: a damaged %s record of the library file (at byte %d) is skipped", what,
            static_cast<int64_t>(at));
  };
  size_t at = content.find('<');
  while (at != std::string::npos && where != Where::kDone) {
    const size_t next = content.find('<', at + 1);
    const std::string_view element(content.data() + at,
                                   (next == std::string::npos ? content.size() : next) - at);
    switch (where) {
      case Where::kBeforeRoot:
        if (startsWith(element, "<?") || startsWith(element, "<!--")) break;
        where = startsWith(element, "<database") ? Where::kInRoot : Where::kDone;
        break;
      case Where::kInRoot:
        if (startsWith(element, "<tracks>"))
          where = Where::kInTracks;
        else if (startsWith(element, "<lists>"))
          where = Where::kInLists;
        else if (startsWith(element, "</database"))
          where = Where::kDone;
        break;
      case Where::kInTracks:
        if (startsWith(element, "</tracks")) {
          where = Where::kInRoot;
        } else if (startsWith(element, "<track")) {
          LoadedLibrary one;
          if (readRecord("<database><tracks>", element, "</tracks></database>", &one) &&
              one.tracks.size() == 1) {
            r.library.copyTracksOf(one);
            handOverForKeys(&keys, r.library.tracks, &keyed, false);
          } else {
            lose(&r.lostTracks, "track", at);
          }
        }
        break;
      case Where::kInLists:
        if (startsWith(element, "</lists")) {
          where = Where::kInRoot;
        } else if (startsWith(element, "<list")) {
          LoadedLibrary one;
          if (readRecord("<database><lists>", element, "</list></lists></database>", &one) &&
              one.lists.size() == 1) {
            r.library.lists.push_back(std::move(one.lists.front()));
            where = Where::kInList;
          } else {
            lose(&r.lostLists, "list", at);
            where = Where::kInListSkipped;
          }
        }
        break;
      case Where::kInList:
      case Where::kInListSkipped:
        if (startsWith(element, "</list")) {
          where = Where::kInLists;
        } else if (startsWith(element, "<item")) {
          LoadedLibrary one;
          if (where == Where::kInListSkipped) {
            ++r.lostRows;
          } else if (readRecord("<database><lists><list>", element, "</list></lists></database>", &one) &&
                     one.lists.size() == 1 && one.lists.front().rows.size() == 1) {
            r.library.lists.back().rows.push_back(std::move(one.lists.front().rows.front()));
          } else {
            lose(&r.lostRows, "list row", at);
          }
        }
        break;
      case Where::kDone:
        break;
    }
    at = next;
  }
  if (logged > kLoggedRecords)
    ZRLOG("error: %d damaged records of the library file were skipped in all", logged);
  handOverForKeys(&keys, r.library.tracks, &keyed, true);
  r.library.sortKeys = keys.finish();
  r.library.ranked = keys.ranked();
  return r;
}

// The ids the tracks of a file took so far while they are stored: a bit per
// id where the ids are not much more than the tracks (as in every library
// the program made), else a set.
class TakenIds {
 public:
  TakenIds(int32_t largest, size_t count) {
    if (largest >= 0 && static_cast<size_t>(largest) <= 8 * count + 4096) {
      bits_.assign(static_cast<size_t>(largest) / 64 + 1, 0);
    } else {
      set_.reserve(count);
    }
  }
  // Takes id (0 .. the largest given); false when it was taken before.
  bool take(int32_t id) {
    if (bits_.empty()) return set_.insert(id).second;
    uint64_t& word = bits_[static_cast<size_t>(id) / 64];
    const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(id) % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
  }

 private:
  std::vector<uint64_t> bits_;
  std::unordered_set<int32_t> set_;
};

// Tracks of a file from which its paths are mapped on a thread of their own.
constexpr size_t kTracksToStoreAtOnce = 20000;

// Moves a file that could not be read out of the way, so that no later save
// writes over it; false when it stays where it is.
bool keepAside(const std::string& path, std::string* keptAs) {
  const std::string base = path + ".unreadable-" + timeStamp();
  for (int n = 0; n < 100; ++n) {
    const std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
    if (FileExists(ZRString(candidate))) continue;
    if (rename(path.c_str(), candidate.c_str()) != 0) return false;
    *keptAs = candidate;
    return true;
  }
  return false;
}

}  // namespace

bool ZRDatabase::load(const ZRString& path, ListFactory listFactory, void* user) {
  char shown[4096];
  path.toUTF8(shown, sizeof(shown));
  ZRLOG("start reading db (db is at '%s')", shown);
  const std::string file = path.utf8();
  if (file.empty() || !FileExists(path)) return false;

  LoadedLibrary loaded;
  LoadReport report;
  report.file = file;
  struct stat st;
  const bool isFile = stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!isFile) ZRLOG("error: the library file '%s' is not a file", file);
  report.notAFile = !isFile;
  if (!isFile || readLibraryFile(file, &loaded) != ReadResult::kOk) {
    std::string stillAt = file;
    const std::string backup = file + ".bak";
    if (isFile && keepAside(file, &report.keptAs)) {
      ZRLOG("error: the library file '%s' could not be read; it is kept as '%s'", file, report.keptAs);
      stillAt = report.keptAs;
    } else {
      ZRLOG("error: the library file '%s' could not be read; it stays as it is and is not saved over", file);
      std::lock_guard<std::mutex> g(saveLock_);
      unreadableFiles_.push_back(file);
      report.savedTo = backup;
    }
    loaded = LoadedLibrary();
    bool read = false;
    if (FileExists(ZRString(backup))) {
      ZRLOG("reading the backup '%s' instead", backup);
      if (readLibraryFile(backup, &loaded) == ReadResult::kOk) {
        ZRLOG("the library was restored from the backup '%s'", backup);
        report.fromBackup = read = true;
      } else {
        ZRLOG("error: the backup '%s' could not be read either", backup);
        loaded = LoadedLibrary();
        std::string backupKeptAs;
        if (keepAside(backup, &backupKeptAs)) {
          ZRLOG("the backup is kept as '%s'", backupKeptAs);
        } else {
          std::lock_guard<std::mutex> g(saveLock_);
          unreadableFiles_.push_back(backup);
          report.savedTo.clear();
        }
      }
    }
    // Without a usable backup, every record of the damaged file that can
    // be read is kept: one bad byte must not cost the whole library.
    char* content = nullptr;
    if (!read && isFile && FileGetContent(stillAt.c_str(), &content)) {
      Recovered recovered = recoverRecords(content);
      free(content);
      if (!recovered.library.tracks.empty() || !recovered.library.lists.empty()) {
        loaded = std::move(recovered.library);
        report.recovered = read = true;
        report.unreadableTracks = recovered.lostTracks;
        report.unreadableRows = recovered.lostRows + recovered.lostLists;
        ZRLOG("read %d tracks of the damaged library file; %d tracks and %d list entries could not be read",
              static_cast<int>(loaded.tracks.size()), recovered.lostTracks, report.unreadableRows);
      }
    }
    {
      std::lock_guard<std::mutex> g(saveLock_);
      loadReport_ = report;
    }
    if (!read) {
      lock_.enterShared();
      const uint64_t at = tracks_.empty() ? changeCount_ : UINT64_MAX;
      lock_.leaveShared();
      std::lock_guard<std::mutex> g(saveLock_);
      readNothingAtChange_ = at;
      return false;
    }
  }

  // Ids: kept as read, so that the rows keep naming their tracks. A track
  // without a usable id, or with one an earlier track of the file took, gets
  // a new id above every id of the file and of the library.
  lock_.enterExclusive();
  const int32_t count = static_cast<int32_t>(loaded.tracks.size());
  int32_t largest = lastId_;
  for (const ZRStoredTrack* t : loaded.tracks) {
    if (t->id >= 0 && t->id <= kMaxTrackId) largest = std::max(largest, t->id);
  }
  int32_t next = largest + 1;
  int renumbered = 0;
  TakenIds taken(largest, loaded.tracks.size());
  // The ranks made while reading order the file's records among themselves:
  // they hold for a library that had none before; else the preparation
  // ranks every record anew.
  const bool ranked = loaded.ranked && tracks_.empty();
  if (!ranked) {
    for (ZRStoredTrack* t : loaded.tracks) std::fill(std::begin(t->sortRanks), std::end(t->sortRanks), 0);
  }
  trackNodes_.expect(loaded.tracks.size());
  pathNodes_.expect(loaded.tracks.size());
  tracks_.reserve(tracks_.size() + loaded.tracks.size());
  paths_.reserve(paths_.size() + loaded.tracks.size());
  records_.adopt(std::move(loaded.records));
  sortKeys_.adopt(std::move(loaded.sortKeys));
  pathTexts_.adopt(std::move(loaded.paths));
  for (ZRStoredTrack* t : loaded.tracks) {
    if (t->id < 0 || t->id > kMaxTrackId || !taken.take(t->id)) {
      t->id = next++;
      ++renumbered;
    }
  }
  // The paths are mapped and the records kept at once, on two threads for a
  // large file (the two tables have nothing in common).
  runInParts("storeDBPart", loaded.tracks.size() >= kTracksToStoreAtOnce ? 2 : 1, [&](size_t p) {
    if (p == 0) {
      // The record's path bytes are now the library's: the map's key too.
      for (const ZRStoredTrack* t : loaded.tracks) {
        const auto [mapped, inserted] = paths_.try_emplace(t->text(kTagFileName), t->id);
        if (!inserted) mapped->second = t->id;
      }
    }
    if (p == 1 || loaded.tracks.size() < kTracksToStoreAtOnce) {
      for (ZRStoredTrack* t : loaded.tracks) putRecordLocked(t);
    }
  });
  packRecordsIfWastefulLocked();
  lastId_ = std::max(largest, next - 1);
  ++changeCount_;
  noteSearchChangeOfAllLocked();
  lock_.leaveExclusive();
  noteChanged();
  if (!ranked) prepareSortOrders();
  if (renumbered > 0) ZRLOG("warning: %d tracks of the library file got new ids", renumbered);

  // Rows naming no stored track would show nothing and could never be
  // played; empty rotation slots (-1) keep their place.
  int droppedRows = 0;
  int listCount = 0;
  for (ListInFile& l : loaded.lists) {
    ZRList* target = listFactory ? listFactory(l.name, l.type, l.subtype, user) : nullptr;
    if (!target) continue;
    ++listCount;
    lock_.enterShared();
    // Kept rows close up in place: the rows of a large list are many.
    std::vector<TZRListTrack>& rows = l.rows;
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      TZRListTrack& r = rows[i];
      if (r.trackId != -1 && !tracks_.count(r.trackId)) {
        ++droppedRows;
        continue;
      }
      r.additionalTracks.erase(
          std::remove_if(r.additionalTracks.begin(), r.additionalTracks.end(),
                         [this](const TZRAdditionalTrack& a) { return !tracks_.count(a.trackId); }),
          r.additionalTracks.end());
      if (kept != i) rows[kept] = std::move(r);
      ++kept;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
    lock_.leaveShared();
    target->addLines(std::move(rows), false);
    target->setMainCursor(l.cursor, true);
    target->callListChangedCallback();
  }
  if (droppedRows > 0)
    ZRLOG("warning: %d list rows of the library file named no track and were dropped", droppedRows);
  ZRLOG("finish reading db (%d tracks, %d lists)[2]", count, listCount);
  prepareSearchTexts();
  return true;
}

ZRDatabase::LoadReport ZRDatabase::loadReport() const {
  std::lock_guard<std::mutex> g(saveLock_);
  return loadReport_;
}

std::string ZRDatabase::LoadReport::messageForUser() const {
  std::string message;
  if (notAFile) {
    message = "The library file \"" + file + "\" is not a file (a folder stands in its place).";
  } else if (recovered) {
    message = "The library file \"" + file + "\" was damaged. ";
    message += unreadableTracks == 1 ? "1 track" : std::to_string(unreadableTracks) + " tracks";
    message += " could not be read";
    if (unreadableRows > 0) message += " (and " + std::to_string(unreadableRows) + " list entries)";
    message += "; everything else was read.";
  } else if (fromBackup) {
    message = "The library file \"" + file + "\" could not be read; the library was read from its backup.";
  } else {
    return std::string();
  }
  if (!keptAs.empty()) message += "\nThe original file is kept as \"" + keptAs + "\".";
  if (!savedTo.empty()) {
    message += "\nThe library is saved to \"" + savedTo + "\" until \"" + file + "\" is removed.";
  } else if (keptAs.empty()) {
    message += "\nChanges to the library cannot be saved until \"" + file + "\" is removed.";
  }
  return message;
}
