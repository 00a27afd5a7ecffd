/*
 * Packs a TZRDatabaseTrack into the compact record form in one arena piece and reads it back,
 * converting texts between UTF-16 units and their kept UTF-8 bytes. make sizes the record first,
 * allocates it once and then writes the tail: colour, set cues, set loops, then the
 * length-prefixed texts without the path. text, cue, loop and copyTo find their values by walking
 * that tail in the same order, so all five must agree on it. keptTexts, appendUnits and textUnits
 * are the text conversions that make and copyTo build on.
 */
#include "database/zr_stored_track.h"

#include <cstring>
#include <new>

#include "database/zr_record_arena.h"

namespace {

// The value-initialised loop: slots equal to it are not stored, and loop and copyTo give it back
// for them.
constexpr TZRDatabaseLoop kNoLoop{};

// Counts the bytes putLength writes, one per 7 bits; for example 300 needs 2 bytes, as it is 128
// or more only once.
size_t lengthBytes(size_t n) {
  size_t bytes = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++bytes;
  }
  return bytes;
}

// Writes the low 7 bits first and sets the high bit on every byte but the last; 300 becomes 0xAC
// (44 with the high bit set), then 0x02.
char* putLength(char* at, size_t n) {
  while (n >= 0x80) {
    *at++ = static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  *at++ = static_cast<char>(n);
  return at;
}

// Reads bytes until one has its high bit clear, with no bound, so at must point to a length
// putLength wrote. For example 0xAC, 0x02 gives 44 + (2 << 7) = 300.
const char* getLength(const char* at, size_t* n) {
  size_t value = 0;
  int shift = 0;
  unsigned char byte;
  do {
    byte = static_cast<unsigned char>(*at++);
    value |= static_cast<size_t>(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  *n = value;
  return at;
}

bool sameLoop(const TZRDatabaseLoop& a, const TZRDatabaseLoop& b) {
  return a.in == b.in && a.out == b.out;
}

}  // namespace

// Cues equal to 0 and loops equal to kNoLoop get no tail bytes, and cue, loop and copyTo read them
// back as exactly those values. Placement new runs the member initialisers, so sortKeys, sortRanks
// and searchText start null or zero.
ZRStoredTrack* ZRStoredTrack::make(const TZRDatabaseTrack& t, const std::string_view* texts,
                                   std::string_view path, ZRRecordArena& arena) {
  uint16_t cueMask = 0;
  for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i)
    if (t.cues[i] != 0) cueMask |= static_cast<uint16_t>(1u << i);
  uint8_t loopMask = 0;
  for (int i = 0; i < TZRDatabaseTrack::kLoopCount; ++i)
    if (!sameLoop(t.loops[i], kNoLoop)) loopMask |= static_cast<uint8_t>(1u << i);
  bool colorKept = false;
  // A colour of -0 or a NaN is kept too: the record comes back bit for bit.
  for (const float c : t.highlightColor) {
    uint32_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    colorKept = colorKept || bits != 0;
  }

  // For example, a kept colour, two cues and one loop add 16 + 8 + 8 bytes. Each text but the path
  // then adds its length prefix and its bytes.
  size_t bytes = sizeof(ZRStoredTrack) + (colorKept ? sizeof t.highlightColor : 0) +
                 4 * static_cast<size_t>(__builtin_popcount(cueMask)) +
                 8 * static_cast<size_t>(__builtin_popcount(loopMask));
  for (int f = 0; f < kTextCount; ++f) {
    if (f != kTagFileName) bytes += lengthBytes(texts[f].size()) + texts[f].size();
  }
  void* memory = arena.allocate(bytes);
  auto* r = new (memory) ZRStoredTrack();
  r->size = t.size;
  r->dtAdded = t.dtAdded;
  r->dtPlayed = t.dtPlayed;
  r->id = t.id;
  r->highlight = t.highlight;
  r->mediaType = t.mediaType;
  for (int i = 0; i < 3; ++i) r->genres[i] = t.genres[i];
  r->durationMs = t.durationMs;
  r->onlineStatus = t.onlineStatus;
  r->playCount = t.playCount;
  r->bitRate = t.bitRate;
  r->sampleRate = t.sampleRate;
  r->channels = t.channels;
  r->bitDepth = t.bitDepth;
  r->pitchKey = t.pitchKey;
  r->currentCue = t.currentCue;
  r->cueIn = t.cueIn;
  r->cueOut = t.cueOut;
  r->rating = t.rating;
  r->bpm = t.bpm;
  r->suggestedBpm = t.suggestedBpm;
  r->pgain = t.pgain;
  r->eqLow = t.eqLow;
  r->eqMid = t.eqMid;
  r->eqHigh = t.eqHigh;
  r->hasHighlightColor = t.hasHighlightColor;
  r->playedInSession = t.playedInSession;
  r->isNew = t.isNew;
  r->isExplicit = t.isExplicit;
  r->pgainValid = t.pgainValid;
  r->cueInUser = t.cueInUser;
  r->cueOutUser = t.cueOutUser;
  // Only the pointer is kept, so the path's bytes must outlive the record.
  r->path_ = path.data();
  r->pathLength_ = static_cast<uint32_t>(path.size());
  r->bytes_ = static_cast<uint32_t>(bytes);
  r->cueMask_ = cueMask;
  r->loopMask_ = loopMask;
  r->colorKept_ = colorKept;

  // The tail is written in the order text, cue, loop and copyTo expect: colour, cues by slot,
  // loops by slot, then texts by field.
  char* at = static_cast<char*>(memory) + sizeof(ZRStoredTrack);
  if (colorKept) {
    std::memcpy(at, t.highlightColor, sizeof t.highlightColor);
    at += sizeof t.highlightColor;
  }
  for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i) {
    if (cueMask & (1u << i)) {
      std::memcpy(at, &t.cues[i], 4);
      at += 4;
    }
  }
  for (int i = 0; i < TZRDatabaseTrack::kLoopCount; ++i) {
    if (loopMask & (1u << i)) {
      std::memcpy(at, &t.loops[i].in, 4);
      std::memcpy(at + 4, &t.loops[i].out, 4);
      at += 8;
    }
  }
  for (int f = 0; f < kTextCount; ++f) {
    if (f == kTagFileName) continue;
    at = putLength(at, texts[f].size());
    // The view of an empty text may have a null data pointer, which memcpy must not get.
    if (!texts[f].empty()) std::memcpy(at, texts[f].data(), texts[f].size());
    at += texts[f].size();
  }
  return r;
}

// The whole record is copied byte for byte, its tail included, so the copy carries the same path,
// sortKeys, sortRanks and searchText pointers.
ZRStoredTrack* ZRStoredTrack::copyInto(ZRRecordArena& arena) const {
  void* memory = arena.allocate(bytes_);
  std::memcpy(memory, this, bytes_);
  return static_cast<ZRStoredTrack*>(memory);
}

ZRStoredTrack* ZRStoredTrack::copyInto(ZRRecordArena& arena, std::string_view path) const {
  ZRStoredTrack* copy = copyInto(arena);
  copy->path_ = path.data();
  copy->pathLength_ = static_cast<uint32_t>(path.size());
  return copy;
}

// Skips the colour, cues and loops, then steps over length-prefixed texts. The loop only ends at
// field, so field must be below kTextCount.
std::string_view ZRStoredTrack::text(int field) const {
  if (field == kTagFileName) return std::string_view(path_, pathLength_);
  const char* at =
      tail() + (colorKept_ ? 16 : 0) + 4 * __builtin_popcount(cueMask_) + 8 * __builtin_popcount(loopMask_);
  for (int f = 0;; ++f) {
    // The path has no place in the tail, so its index is passed over without reading a length.
    if (f == kTagFileName) continue;
    size_t n;
    at = getLength(at, &n);
    if (f == field) return std::string_view(at, n);
    at += n;
  }
}

int32_t ZRStoredTrack::cue(int slot) const {
  if (!(cueMask_ & (1u << slot))) return 0;
  // The offset counts the set cues below slot; with cueMask 0b1011 and slot 3 that is 2 cues, so 8
  // bytes.
  const char* at = tail() + (colorKept_ ? 16 : 0) + 4 * __builtin_popcount(cueMask_ & ((1u << slot) - 1));
  int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

TZRDatabaseLoop ZRStoredTrack::loop(int slot) const {
  // As in cue, but each set loop below slot adds 8 bytes.
  if (!(loopMask_ & (1u << slot))) return kNoLoop;
  const char* at = tail() + (colorKept_ ? 16 : 0) + 4 * __builtin_popcount(cueMask_) +
                   8 * __builtin_popcount(loopMask_ & ((1u << slot) - 1));
  TZRDatabaseLoop value;
  std::memcpy(&value.in, at, 4);
  std::memcpy(&value.out, at + 4, 4);
  return value;
}

// Walks the tail once in write order, filling slots left unset with zero or kNoLoop.
void ZRStoredTrack::copyTo(TZRDatabaseTrack* t) const {
  t->id = id;
  const char* at = tail();
  if (colorKept_) {
    std::memcpy(t->highlightColor, at, sizeof t->highlightColor);
    at += sizeof t->highlightColor;
  } else {
    for (float& c : t->highlightColor) c = 0;
  }
  for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i) {
    t->cues[i] = 0;
    if (cueMask_ & (1u << i)) {
      std::memcpy(&t->cues[i], at, 4);
      at += 4;
    }
  }
  for (int i = 0; i < TZRDatabaseTrack::kLoopCount; ++i) {
    t->loops[i] = kNoLoop;
    if (loopMask_ & (1u << i)) {
      std::memcpy(&t->loops[i].in, at, 4);
      std::memcpy(&t->loops[i].out, at + 4, 4);
      at += 8;
    }
  }
  for (int f = 0; f < kTextCount; ++f) {
    std::string_view bytes;
    if (f == kTagFileName) {
      bytes = std::string_view(path_, pathLength_);
    } else {
      size_t n;
      at = getLength(at, &n);
      bytes = std::string_view(at, n);
      at += n;
    }
    ZRString value = textString(bytes);
    // Fields past the tags map to imgUrl, linkedFile and then stripe, the only field left.
    if (f < kTagFieldCount) {
      t->tags[f] = std::move(value);
    } else if (f == kImgUrl) {
      t->imgUrl = std::move(value);
    } else if (f == kLinkedFile) {
      t->linkedFile = std::move(value);
    } else {
      t->stripe = std::move(value);
    }
  }
  t->highlight = highlight;
  t->hasHighlightColor = hasHighlightColor;
  t->mediaType = mediaType;
  for (int i = 0; i < 3; ++i) t->genres[i] = genres[i];
  t->size = size;
  t->playedInSession = playedInSession;
  t->isNew = isNew;
  t->isExplicit = isExplicit;
  t->durationMs = durationMs;
  t->onlineStatus = onlineStatus;
  t->rating = rating;
  t->playCount = playCount;
  t->dtAdded = dtAdded;
  t->dtPlayed = dtPlayed;
  t->bitRate = bitRate;
  t->sampleRate = sampleRate;
  t->channels = channels;
  t->bitDepth = bitDepth;
  t->pitchKey = pitchKey;
  t->bpm = bpm;
  t->suggestedBpm = suggestedBpm;
  t->pgain = pgain;
  t->pgainValid = pgainValid;
  t->eqLow = eqLow;
  t->eqMid = eqMid;
  t->eqHigh = eqHigh;
  t->currentCue = currentCue;
  t->cueIn = cueIn;
  t->cueOut = cueOut;
  t->cueInUser = cueInUser;
  t->cueOutUser = cueOutUser;
}

// The views are made only after every text has been appended, because appending may reallocate
// bytes and move the earlier ones.
void ZRStoredTrack::keptTexts(const TZRDatabaseTrack& t, std::string& bytes, std::string_view* texts) {
  size_t ends[kTextCount];
  bytes.clear();
  for (int f = 0; f < kTextCount; ++f) {
    const ZRString& text = f < kTagFieldCount ? t.tags[f]
                           : f == kImgUrl     ? t.imgUrl
                           : f == kLinkedFile ? t.linkedFile
                                              : t.stripe;
    appendText(text, bytes);
    ends[f] = bytes.size();
  }
  for (int f = 0; f < kTextCount; ++f) {
    const size_t begin = f == 0 ? 0 : ends[f - 1];
    texts[f] = std::string_view(bytes).substr(begin, ends[f] - begin);
  }
}

void ZRStoredTrack::appendText(const ZRString& text, std::string& out) {
  appendUnits(text.utf16(), out);
}

// A high surrogate followed by a low one becomes one code point. A lone surrogate falls through to
// the three-byte form, so it comes back unit for unit.
void ZRStoredTrack::appendUnits(std::u16string_view units, std::string& out) {
  const size_t n = units.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t c = units[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // For example D83D, DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98
      // 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    // The last continuation byte is shared by the two-, three- and four-byte forms.
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

ZRString ZRStoredTrack::textString(std::string_view bytes) {
  std::u16string units;
  textUnits(bytes, units);
  return ZRString(std::move(units));
}

void ZRStoredTrack::textUnits(std::string_view bytes, std::u16string& units) {
  // Sized to the byte count first, since no byte yields more than one unit (a four-byte sequence
  // gives two), then cut to the units made.
  units.resize(bytes.size());
  size_t n = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = b[i];
    char32_t c;
    if (lead < 0x80) {
      units[n++] = lead;
      ++i;
      continue;
    }
    // The sequence length comes from the lead byte alone, and continuation bytes are not checked,
    // so the input must be in the kept form.
    if (lead < 0xE0) {
      c = (static_cast<char32_t>(lead & 0x1F) << 6) | (b[i + 1] & 0x3F);
      i += 2;
    } else if (lead < 0xF0) {
      c = (static_cast<char32_t>(lead & 0x0F) << 12) | (static_cast<char32_t>(b[i + 1] & 0x3F) << 6) |
          (b[i + 2] & 0x3F);
      i += 3;
    } else {
      c = (static_cast<char32_t>(lead & 0x07) << 18) | (static_cast<char32_t>(b[i + 1] & 0x3F) << 12) |
          (static_cast<char32_t>(b[i + 2] & 0x3F) << 6) | (b[i + 3] & 0x3F);
      i += 4;
    }
    // Code points past the BMP are split back into a surrogate pair, while a three-byte lone
    // surrogate returns as its single unit.
    if (c >= 0x10000) {
      c -= 0x10000;
      units[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
      units[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(c);
    }
  }
  units.resize(n);
}
