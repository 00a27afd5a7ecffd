// The search box of the browser: the simple and the advanced search over the
// library and the singer search over the history list, each replacing the
// rows of the search-results list; and the preparation of what the searches
// build from the records, after a load, so that the user's first search
// finds it made.
//
// Threads: the "searchTextsDB" thread runs the preparation. It folds the
// simple search's texts holding searchLock_ (a search meanwhile waits for it
// instead of folding them itself) and the library's read lock for a part
// of the records at a time; a record changed meanwhile is in the change log
// the next search reads, as for any change. It then builds the advanced
// search's texts a part at a time under the read lock and stores each part
// under the write lock (storeSearchTexts), without holding searchLock_; its
// threads wait while a search tests its texts (searchesTesting_), which a
// search counts only while it holds the read lock or no lock of the
// library, and never while it waits for one.

#include "database/zr_database_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/zr_parallel_parts.h"
#include "common/zr_thread.h"
#include "common/zr_utf8_cut.h"
#include "database/zr_database.h"
#include "database/zr_folded_match.h"
#include "database/zr_list.h"
#include "platform/large_allocations.h"
#include "platform/text_icu.h"

namespace {

constexpr size_t kMaxSearchTextBytes = 2047;
constexpr size_t kMaxSearchWordBytes = 511;
// Records the preparation reads in one hold of the library's lock, shared
// out to a few threads (each of its own records, joined before the lock is
// let go).
constexpr size_t kRecordsPerPreparedPart = 32768;
constexpr size_t kRecordsPerPreparingThread = 4096;
constexpr size_t kMaxPreparingThreads = 4;
// Records a preparing thread makes texts of between two looks for a search
// testing its texts (and waiting for it to end).
constexpr size_t kRecordsBetweenPauses = 256;
// The simple search's slots tested by one thread, at least.
constexpr size_t kSlotsPerSearchingThread = 16384;
constexpr size_t kMaxSearchingThreads = 4;

// The records from..to of ids split among the preparing threads: part p of
// parts.
std::pair<size_t, size_t> partOf(size_t from, size_t to, size_t p, size_t parts) {
  return {from + (to - from) * p / parts, from + (to - from) * (p + 1) / parts};
}

// The text cut to at most maxBytes of UTF-8, never inside a character.
ZRString cutUtf8(const ZRString& text, size_t maxBytes) {
  std::string bytes = text.utf8();
  if (bytes.size() <= maxBytes) return text;
  bytes.resize(utf8CutLength(bytes.data(), bytes.size(), maxBytes));
  return ZRString(bytes);
}

// Tracks of the online services are left out, except those of status 2 and
// the karaoke catalogue's.
bool searchable(const ZRStoredTrack& track) {
  return track.onlineStatus == 0 || track.onlineStatus == 2 ||
         track.text(kTagFileName).find("lirra://") != std::string_view::npos;
}

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII bytes with A-Z lowered, appended to out.
void appendLoweredAscii(std::string_view bytes, std::string& out) {
  for (const char c : bytes) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
}

// The simple search's folded form of a kept text, appended to out: a text
// of ASCII only (most of a library) byte by byte, as folding lowers A-Z
// and keeps the rest of ASCII; any other through its UTF-16 units.
void appendFoldedText(std::string_view kept, std::string& out) {
  if (isAscii(kept)) {
    appendLoweredAscii(kept, out);
    return;
  }
  thread_local std::u16string units;
  ZRStoredTrack::textUnits(kept, units);
  appendFoldedUtf8(units, out);
}

// Appends " artist title album comment genre b<tempo> k<key> y<year>" in
// lower case, in the kept form of texts, to out. Texts of ASCII only (most
// of a library) are lowered byte by byte where the locale lowers ASCII as
// ASCII does; the others are put together in one buffer and lowered at once
// by the locale's rules.
void appendSearchText(const ZRStoredTrack& t, std::string& out) {
  static constexpr struct {
    const char* lead;
    int field;
  } kParts[] = {{" ", kTagArtist}, {" ", kTagTitle}, {" ", kTagAlbum}, {" ", kTagComment},
                {" ", kTagGenre},  {" b", kTagBpm},  {" k", kTagKey},  {" y", kTagYear}};
  std::string_view texts[std::size(kParts)];
  bool ascii = true;
  for (size_t i = 0; i < std::size(kParts); ++i) {
    texts[i] = t.text(kParts[i].field);
    ascii = ascii && isAscii(texts[i]);
  }
  if (ascii && platformLowerCaseOfAsciiIsPlain()) {
    for (size_t i = 0; i < std::size(kParts); ++i) {
      out += kParts[i].lead;
      appendLoweredAscii(texts[i], out);
    }
    return;
  }
  thread_local std::u16string units;
  std::u16string text;
  for (size_t i = 0; i < std::size(kParts); ++i) {
    for (const char* c = kParts[i].lead; *c != 0; ++c) text.push_back(static_cast<char16_t>(*c));
    ZRStoredTrack::textUnits(texts[i], units);
    text += units;
  }
  ZRStoredTrack::appendUnits(platformToLowerCurrentLocale(text), out);
}

}  // namespace

// Search texts built one after the other in one buffer: each record's id
// and the end of its text (which starts where the one before ends).
struct ZRDatabase::BuiltSearchTexts {
  std::vector<std::pair<int32_t, size_t>> ends;
  std::string bytes;

  // Builds the record's text; a view of it, valid until the next one.
  std::string_view add(const ZRStoredTrack& t, int32_t id) {
    const size_t start = bytes.size();
    appendSearchText(t, bytes);
    ends.emplace_back(id, bytes.size());
    return std::string_view(bytes).substr(start);
  }
};

namespace {

// Calls take(id) for every slot in [first, end) whose artist or title holds
// needle, in the order of the slots. Slots whose texts follow one another
// in text (all of them after a whole folding) are searched as one run of
// bytes, a hit mapped to the slot it lies in: one pass of the C library's
// search over a run instead of two calls a slot. A hit across an artist's
// and a title's or two slots' texts does not count.
template <typename Slot, typename Take>
void forEachSlotHolding(std::string_view needle, std::string_view text, const Slot* first, const Slot* end,
                        const Take& take) {
  if (needle.empty()) return;
  while (first != end) {
    const Slot* runEnd = first + 1;
    while (runEnd != end && runEnd->artist == (runEnd - 1)->end) ++runEnd;
    const size_t stop = (runEnd - 1)->end;
    size_t from = first->artist;
    const Slot* slot = first;
    while (slot != runEnd && stop - from >= needle.size()) {
      const void* hit = memmem(text.data() + from, stop - from, needle.data(), needle.size());
      if (hit == nullptr) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
      while (slot->end <= at) ++slot;
      const size_t fieldEnd = at < slot->title ? slot->title : slot->end;
      if (at + needle.size() <= fieldEnd) {
        take(slot->id);
        from = slot->end;
        ++slot;
      } else {
        from = at + 1;
      }
    }
    first = runEnd;
  }
}

TZRListTrack resultRow(int32_t trackId) {
  TZRListTrack row;
  row.trackId = trackId;
  return row;
}

// Counts a search as testing its texts for as long as it lives; the
// preparation's threads wait meanwhile.
class SearchTesting {
 public:
  explicit SearchTesting(std::atomic<int>& count) : count_(count) { count_.fetch_add(1); }
  ~SearchTesting() {
    count_.fetch_sub(1);
    count_.notify_all();
  }
  SearchTesting(const SearchTesting&) = delete;
  SearchTesting& operator=(const SearchTesting&) = delete;

 private:
  std::atomic<int>& count_;
};

// The rows of the ids each searching thread found, one after the other.
// The threads gather ids, and the rows are made once at their full count:
// memory new to the process is dear, and a row is twenty times an id.
std::vector<TZRListTrack> resultRows(const std::vector<std::vector<int32_t>>& found) {
  size_t count = 0;
  for (const std::vector<int32_t>& ids : found) count += ids.size();
  std::vector<TZRListTrack> rows;
  rows.reserve(count);
  for (const std::vector<int32_t>& ids : found)
    for (const int32_t id : ids) rows.push_back(resultRow(id));
  return rows;
}

bool startsWithLowercase(const ZRString& text, const char* prefix) {
  ZRString head = text.left(ZRString(prefix).len());
  head.makeLowercase();
  return head == ZRString(prefix);
}

}  // namespace

bool searchInHistoryList(const ZRString& text, ZRList* resultList, ZRList* historyList) {
  if (!historyList) return false;
  int prefix = 0;
  if (startsWithLowercase(text, "singer:")) {
    prefix = 7;
  } else if (startsWithLowercase(text, "s:")) {
    prefix = 2;
  } else {
    return false;
  }
  ZRString name = text.substr(prefix, -1);
  name.trim(true);
  name.makeLowercase();

  std::vector<TZRListTrack> rows;
  historyList->startEnumeration(false);
  TZRListTrack row;
  while (historyList->getNextEnumerationElement(&row)) {
    if (row.singerName.containsNoCase(name)) rows.push_back(row);
  }
  historyList->stopEnumeration();
  if (resultList) resultList->setContentFrom(std::move(rows));
  return true;
}

void ZRDatabase::noteSearchChangeLocked(int32_t id) {
  if (searchRebuildAll_) return;
  if (searchChangedIds_.size() >= kMaxSearchChangedIds) {
    noteSearchChangeOfAllLocked();
    return;
  }
  searchChangedIds_.push_back(id);
}

void ZRDatabase::noteSearchChangeOfAllLocked() {
  searchRebuildAll_ = true;
  searchChangedIds_.clear();
}

void ZRDatabase::foldIntoSlot(const ZRStoredTrack& track, int32_t id, std::string& text,
                              SimpleSearchSlot* slot) {
  slot->id = id;
  slot->artist = static_cast<uint32_t>(text.size());
  appendFoldedText(track.text(kTagArtist), text);
  slot->title = static_cast<uint32_t>(text.size());
  appendFoldedText(track.text(kTagTitle), text);
  slot->end = static_cast<uint32_t>(text.size());
}

void ZRDatabase::rebuildSimpleSearchIndexLocked() {
  SimpleSearchIndex& index = simpleIndex_;
  std::vector<std::pair<int32_t, const ZRStoredTrack*>> records;
  records.reserve(tracks_.size());
  for (const auto& [id, track] : tracks_) {
    if (searchable(*track)) records.emplace_back(id, track);
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  index.slots.resize(records.size());
  index.text.clear();
  index.waste = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    foldIntoSlot(*records[i].second, records[i].first, index.text, &index.slots[i]);
  }
  // Room for the changes to come, so that refolding one record seldom moves
  // the whole buffer.
  index.text.reserve(index.text.size() + index.text.size() / 8);
}

void ZRDatabase::refreshSimpleSearchSlotLocked(int32_t id) {
  SimpleSearchIndex& index = simpleIndex_;
  const auto slot = std::lower_bound(index.slots.begin(), index.slots.end(), id,
                                     [](const SimpleSearchSlot& s, int32_t wanted) { return s.id < wanted; });
  const bool indexed = slot != index.slots.end() && slot->id == id;
  if (indexed) index.waste += slot->end - slot->artist;
  const auto it = tracks_.find(id);
  if (it == tracks_.end() || !searchable(*it->second)) {
    if (indexed) index.slots.erase(slot);
    return;
  }
  SimpleSearchSlot folded;
  foldIntoSlot(*it->second, id, index.text, &folded);
  if (indexed) {
    *slot = folded;
  } else {
    index.slots.insert(slot, folded);
  }
}

void ZRDatabase::refreshSimpleSearchIndexLocked() {
  SimpleSearchIndex& index = simpleIndex_;
  if (!searchRebuildAll_) {
    // A record changed twice is folded once.
    std::sort(searchChangedIds_.begin(), searchChangedIds_.end());
    searchChangedIds_.erase(std::unique(searchChangedIds_.begin(), searchChangedIds_.end()),
                            searchChangedIds_.end());
    for (const int32_t id : searchChangedIds_) refreshSimpleSearchSlotLocked(id);
  }
  if (searchRebuildAll_ || index.waste > index.text.size() / 2) rebuildSimpleSearchIndexLocked();
  searchRebuildAll_ = false;
  searchChangedIds_.clear();
}

void ZRDatabase::search(const ZRString& text, ZRList* resultList, ZRList* historyList) {
  if (!resultList) return;
  const std::lock_guard<std::mutex> oneSearch(searchLock_);
  if (searchInHistoryList(text, resultList, historyList)) return;

  lock_.enterShared();
  refreshSimpleSearchIndexLocked();
  lock_.leaveShared();

  // The index belongs to the searches (one at a time): it is read without
  // the library's lock, as it stood when brought up to date. A large one is
  // shared out to a few threads, each with its own run of slots, whose rows
  // follow one another in the order of the slots.
  const ZRFoldedNeedle needle(text);
  const SimpleSearchIndex& index = simpleIndex_;
  const std::string_view all(index.text);
  const size_t n = index.slots.size();
  const size_t parts = partsFor(n, kSlotsPerSearchingThread, kMaxSearchingThreads);
  std::vector<std::vector<int32_t>> found(parts);
  {
    const SearchTesting testing(searchesTesting_);
    runInParts("searchPart", parts, [&](size_t p) {
      const auto [first, end] = partOf(0, n, p, parts);
      forEachSlotHolding(needle.foldedUtf8(), all, index.slots.data() + first, index.slots.data() + end,
                         [&found, p](int32_t id) { found[p].push_back(id); });
    });
  }
  std::vector<TZRListTrack> rows = resultRows(found);
  resultList->setContentFrom(std::move(rows));
}

void ZRDatabase::storeSearchTexts(const BuiltSearchTexts& built, uint64_t builtAtChange) {
  lock_.enterExclusive();
  const bool unchanged = changeCount_ == builtAtChange;
  std::string afresh;
  size_t start = 0;
  for (const auto& [id, end] : built.ends) {
    std::string_view text = std::string_view(built.bytes).substr(start, end - start);
    start = end;
    const auto it = tracks_.find(id);
    if (it == tracks_.end() || it->second->searchText != nullptr) continue;
    if (!unchanged) {
      afresh.clear();
      appendSearchText(*it->second, afresh);
      text = afresh;
    }
    text = searchTexts_.copy(text);
    it->second->searchText = text.data();
    it->second->searchTextLength = static_cast<uint32_t>(text.size());
  }
  packSearchTextsIfWastefulLocked();
  lock_.leaveExclusive();
}

void ZRDatabase::packSearchTextsIfWastefulLocked() {
  constexpr size_t kWasteBeforePacking = size_t{64} << 10;
  if (searchTextWaste_ < kWasteBeforePacking || searchTextWaste_ < searchTexts_.used() / 2) return;
  ZRRecordArena packed;
  packed.expect(searchTexts_.used() - searchTextWaste_);
  for (auto& entry : tracks_) {
    ZRStoredTrack& record = *entry.second;
    if (record.searchText != nullptr)
      record.searchText = packed.copy(std::string_view(record.searchText, record.searchTextLength)).data();
  }
  searchTexts_ = std::move(packed);
  searchTextWaste_ = 0;
}

void ZRDatabase::searchAdvanced(const ZRString& text, ZRList* resultList, ZRList* historyList) {
  if (!resultList) return;
  const std::lock_guard<std::mutex> oneSearch(searchLock_);
  if (searchInHistoryList(text, resultList, historyList)) return;

  ZRString wanted = cutUtf8(text, kMaxSearchTextBytes);
  wanted.trim(true);
  wanted.makeLowercase();

  // Words at single spaces; with the middle-of-words setting off a word
  // starts with the space that precedes every word of the search text, so
  // it matches only at the start of one.
  const bool inMiddle = searchInMiddleOfWords_.load();
  const std::u16string& units = wanted.utf16();
  searchWordCount_ = 0;
  for (size_t start = 0; start <= units.size() && searchWordCount_ < kMaxSearchWords;) {
    size_t end = units.find(u' ', start);
    if (end == std::u16string::npos) end = units.size();
    if (end > start) {
      const ZRString word = cutUtf8(ZRString(units.substr(start, end - start)), kMaxSearchWordBytes);
      std::string& kept = searchWords_[searchWordCount_++];
      kept.clear();
      if (!inMiddle) kept.push_back(' ');
      ZRStoredTrack::appendText(word, kept);
    }
    start = end + 1;
  }
  searchNew_ = wanted == ZRString("new");

  // Search texts missing from records are built here under the read lock and
  // stored afterwards under the write lock, so readers of the library are
  // held up only for storing them; while the preparation runs (it stores
  // them), they are only made to be tested, one at a time, as keeping them
  // twice would take memory new to the process, which is dear. A large
  // library is shared out to a few threads by the buckets of its table
  // (the first search after a load may find most texts still to be made).
  const bool keep = !searchTextsBeingPrepared();
  lock_.enterShared();
  const uint64_t builtAtChange = changeCount_;
  const size_t buckets = tracks_.bucket_count();
  const size_t parts = partsFor(tracks_.size(), kSlotsPerSearchingThread, kMaxSearchingThreads);
  std::vector<BuiltSearchTexts> built(parts);
  std::vector<std::vector<int32_t>> found(parts);
  std::optional<SearchTesting> testing(std::in_place, searchesTesting_);
  runInParts("searchPart", parts, [&](size_t p) {
    const auto [firstBucket, endBucket] = partOf(0, buckets, p, parts);
    std::string scratch;
    for (size_t b = firstBucket; b < endBucket; ++b) {
      for (auto it = tracks_.cbegin(b); it != tracks_.cend(b); ++it) {
        const auto& [id, track] = *it;
        if (!searchable(*track)) continue;
        std::string_view searchText(track->searchText, track->searchTextLength);
        if (track->searchText == nullptr && keep) {
          searchText = built[p].add(*track, id);
        } else if (track->searchText == nullptr) {
          scratch.clear();
          appendSearchText(*track, scratch);
          searchText = scratch;
        }
        bool passes = searchWordCount_ == 0 || (searchNew_ && track->isNew);
        if (!passes) {
          passes = true;
          for (int w = 0; w < searchWordCount_ && passes; ++w)
            passes = searchText.find(searchWords_[w]) != std::string_view::npos;
        }
        if (passes) found[p].push_back(id);
      }
    }
  });
  testing.reset();  // before the write lock, which waits for the preparation's read lock
  lock_.leaveShared();
  for (const BuiltSearchTexts& part : built)
    if (!part.ends.empty()) storeSearchTexts(part, builtAtChange);
  resultList->setContentFrom(resultRows(found));
}

void ZRDatabase::prepareSearchTexts() {
  std::unique_lock<std::mutex> g(searchPrepLock_);
  if (searchPrepRefused_) return;
  ZRThread* running = searchPrepThread_;
  searchPrepThread_ = nullptr;
  if (running != nullptr) {
    stopSearchPrep_.store(true);
    g.unlock();
    delete running;
    g.lock();
    if (searchPrepRefused_ || searchPrepThread_ != nullptr) return;
  }
  stopSearchPrep_.store(false);
  searchPrepRunning_ = true;
  searchPrepThread_ = new ZRThread(
      [this](void*) {
        makeSearchTexts();
        // What the load and the preparation built and dropped on their
        // threads' heaps (the parts of the file, the texts before they were
        // kept) goes back to the system.
        returnFreedHeapMemory();
        std::lock_guard<std::mutex> done(searchPrepLock_);
        searchPrepRunning_ = false;
        searchPrepDone_.notify_all();
        return false;
      },
      nullptr, 0, -1, "searchTextsDB");
}

void ZRDatabase::searchPaused() {
  for (int testing = searchesTesting_.load(); testing > 0; testing = searchesTesting_.load())
    searchesTesting_.wait(testing);
}

bool ZRDatabase::searchTextsBeingPrepared() {
  std::lock_guard<std::mutex> g(searchPrepLock_);
  return searchPrepRunning_;
}

bool ZRDatabase::waitForSearchTexts(int timeoutMs) {
  std::unique_lock<std::mutex> g(searchPrepLock_);
  return searchPrepDone_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                  [this] { return !searchPrepRunning_; });
}

void ZRDatabase::stopSearchTexts() {
  ZRThread* running = nullptr;
  {
    std::lock_guard<std::mutex> g(searchPrepLock_);
    searchPrepRefused_ = true;
    running = searchPrepThread_;
    searchPrepThread_ = nullptr;
    stopSearchPrep_.store(true);
  }
  delete running;
  std::lock_guard<std::mutex> g(searchPrepLock_);
  searchPrepRunning_ = false;
  searchPrepDone_.notify_all();
}

void ZRDatabase::makeSearchTexts() {
  std::vector<int32_t> ids;
  {
    // The simple search's index, folded afresh when every record is to be
    // folded (as after a load); otherwise the changed records, as a search
    // does. The change log is taken as the folding starts: what changes
    // from then on is logged for the next search.
    const std::lock_guard<std::mutex> oneSearch(searchLock_);
    lock_.enterShared();
    ids.reserve(tracks_.size());
    for (const auto& entry : tracks_) ids.push_back(entry.first);
    const bool everything = searchRebuildAll_;
    if (everything) {
      searchRebuildAll_ = false;
      searchChangedIds_.clear();
    } else {
      refreshSimpleSearchIndexLocked();
    }
    lock_.leaveShared();
    std::sort(ids.begin(), ids.end());
    if (everything) {
      SimpleSearchIndex fresh;
      fresh.slots.reserve(ids.size());
      bool whole = true;
      std::vector<SimpleSearchIndex> folded;
      for (size_t from = 0; from < ids.size() && whole; from += kRecordsPerPreparedPart) {
        whole = !stopSearchPrep_.load();
        if (!whole) break;
        const size_t to = std::min(ids.size(), from + kRecordsPerPreparedPart);
        const size_t parts = partsFor(to - from, kRecordsPerPreparingThread, kMaxPreparingThreads);
        folded.assign(parts, SimpleSearchIndex());
        lock_.enterShared();
        runInParts("searchTextsPart", parts, [&](size_t p) {
          const auto [first, end] = partOf(from, to, p, parts);
          for (size_t i = first; i < end; ++i) {
            const auto it = tracks_.find(ids[i]);
            if (it == tracks_.end() || !searchable(*it->second)) continue;
            folded[p].slots.emplace_back();
            foldIntoSlot(*it->second, ids[i], folded[p].text, &folded[p].slots.back());
          }
        });
        lock_.leaveShared();
        // Each part's texts after those before it, in the order of the ids.
        for (const SimpleSearchIndex& part : folded) {
          const auto shift = static_cast<uint32_t>(fresh.text.size());
          for (SimpleSearchSlot slot : part.slots) {
            slot.artist += shift;
            slot.title += shift;
            slot.end += shift;
            fresh.slots.push_back(slot);
          }
          fresh.text += part.text;
        }
        // The whole folding's bytes guessed from the first part's, with the
        // room for the changes to come: growing the buffer part by part would
        // copy it again and again into memory new to the process, while the
        // searches wait.
        if (from == 0) fresh.text.reserve(fresh.text.size() / to * ids.size() * 5 / 4);
      }
      if (whole) {
        // Room for the changes to come, as a search's folding leaves.
        fresh.text.reserve(fresh.text.size() + fresh.text.size() / 8);
        simpleIndex_ = std::move(fresh);
      } else {
        // Stopped halfway: the next search folds everything.
        lock_.enterShared();
        noteSearchChangeOfAllLocked();
        lock_.leaveShared();
      }
    }
  }

  // The advanced search's texts of the records without one.
  std::vector<BuiltSearchTexts> built;
  for (size_t from = 0; from < ids.size() && !stopSearchPrep_.load(); from += kRecordsPerPreparedPart) {
    const size_t to = std::min(ids.size(), from + kRecordsPerPreparedPart);
    const size_t parts = partsFor(to - from, kRecordsPerPreparingThread, kMaxPreparingThreads);
    built.assign(parts, {});
    lock_.enterShared();
    const uint64_t builtAtChange = changeCount_;
    runInParts("searchTextsPart", parts, [&](size_t p) {
      const auto [first, end] = partOf(from, to, p, parts);
      for (size_t i = first; i < end; ++i) {
        if (i % kRecordsBetweenPauses == 0) searchPaused();
        const auto it = tracks_.find(ids[i]);
        if (it == tracks_.end() || !searchable(*it->second) || it->second->searchText != nullptr) continue;
        built[p].add(*it->second, ids[i]);
      }
    });
    lock_.leaveShared();
    for (const BuiltSearchTexts& part : built)
      if (!part.ends.empty()) storeSearchTexts(part, builtAtChange);
  }
}
