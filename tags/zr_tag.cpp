/*
 * Reads and writes the tags of media files through TagLib, choosing per container where each field
 * lives. open resolves the path (a .cdg goes to its .mp3 or .wav companion), builds a FileRef and
 * caches artist and title, falling back to the file name. getField serves that cache and the path,
 * and reads every other field live through getTagAndCopyToBuffer, which merges the generic tag, a
 * WAV file's INFO chunk, ID3v2 frames and MP4 items. setField edits the generic tag in memory
 * until save writes it, and pictures are searched per container by findPicture; each TagLib call
 * sits inside a try.
 */
#include "tags/zr_tag.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <cctype>
#include <cstring>
#include <string>

#include "common/zr_files.h"
#include "common/zr_logging.h"

// The order must match ZRTagField, since getTagID2 indexes this array by field and getTagID(const
// char*) returns the position found; e.g. "genr" sits at 5, which is kZRTagGenre.
const char* const CTagIDs[kZRTagFieldCount] = {"numb", "arti", "titl", "bpmt", "time", "genr",
                                               "pkey", "comm", "albm", "trck", "year", "fnam"};

namespace {

// The APE item that holds a front cover: a description, a zero byte, then the picture.
const char* const kApeCoverItem = "COVER ART (FRONT)";

// to8Bit(true) asks TagLib for UTF-8, so text outside Latin-1 survives into ZRString.
ZRString fromTagLib(const TagLib::String& s) {
  return ZRString(s.to8Bit(true));
}

// TagLib reports an absent track or year as 0, so zero maps to empty text rather than "0"; e.g. 7
// gives "7", 0 gives "".
ZRString numberText(unsigned int value) {
  return value >= 1 ? ZRString(std::to_string(value)) : ZRString();
}

// The ID3v2 tag of a file whose container carries one beside its own (MPEG, and an "id3 " chunk of WAV or
// AIFF): where BPM, key and the clean comment are read. Null when the file has none.
TagLib::ID3v2::Tag* id3v2TagOf(TagLib::File* file) {
  // Checking hasID3v2Tag first and passing false keeps a read from creating an empty tag; for AIFF
  // the file's tag() is its ID3v2 tag.
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
    return mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag(false) : nullptr;
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
    return wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
    return aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
  return nullptr;
}

// The file's generic tag, and for a WAV file its RIFF INFO chunk where the generic tag (the file's ID3v2
// chunk, which TagLib's generic view of WAV is limited to) leaves a field empty: WAV files are tagged with
// either, or both.
class GenericTag {
 public:
  // tag_ is taken unchecked, so callers must first make sure file->tag() is non-null; info_ stays
  // null for any file other than a WAV with an INFO chunk.
  explicit GenericTag(TagLib::FileRef* file) : tag_(file->tag()) {
    auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file->file());
    if (wav != nullptr && wav->hasInfoTag()) info_ = wav->InfoTag();
  }
  // field is a Tag getter such as &TagLib::Tag::artist, called on the INFO tag too because that is
  // also a TagLib::Tag; e.g. an empty ID3v2 artist and INFO artist "X" give "X".
  TagLib::String text(TagLib::String (TagLib::Tag::*field)() const) const {
    TagLib::String value = (tag_->*field)();
    if (value.isEmpty() && info_ != nullptr) value = (info_->*field)();
    return value;
  }
  // Zero counts as unset here; e.g. ID3v2 year 0 with INFO year 1999 gives 1999.
  unsigned int number(unsigned int (TagLib::Tag::*field)() const) const {
    unsigned int value = (tag_->*field)();
    if (value == 0 && info_ != nullptr) value = (info_->*field)();
    return value;
  }

 private:
  TagLib::Tag* tag_;
  TagLib::Tag* info_ = nullptr;
};

// The first text of an ID3v2 frame, empty when the tag has no such frame.
ZRString firstFrameText(TagLib::ID3v2::Tag* tag, const char* frameId) {
  if (!tag) return ZRString();
  const TagLib::ID3v2::FrameList& frames = tag->frameList(frameId);
  if (frames.isEmpty()) return ZRString();
  return fromTagLib(frames.front()->toString());
}

// The comment of an ID3v2 tag without the players' private comment frames (loudness and disc-lookup
// data): the last frame whose description names neither. False when there is none.
bool cleanId3v2Comment(TagLib::ID3v2::Tag* tag, ZRString* out) {
  if (!tag) return false;
  bool found = false;
  // Every COMM frame is visited and each accepted one overwrites *out, so the last wins; the
  // description is lowered first so the match ignores case, e.g. "iTunSMPB" contains "itun" and is
  // skipped.
  for (TagLib::ID3v2::Frame* frame : tag->frameList("COMM")) {
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    if (!comment) continue;
    std::string lower = comment->description().to8Bit(true);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("itun") != std::string::npos || lower.find("cddb") != std::string::npos) continue;
    *out = fromTagLib(comment->text());
    found = true;
  }
  return found;
}

// Only the first string of the item is used; an empty list gives empty text.
ZRString mp4FirstText(const TagLib::MP4::Tag* tag, const char* key) {
  const TagLib::StringList list = tag->item(key).toStringList();
  return list.isEmpty() ? ZRString() : fromTagLib(list.front());
}

// Copies bytes into a new[] array for the caller. A picture of 0 bytes counts as none.
bool copyPicture(const TagLib::ByteVector& bytes, char** data, int* size) {
  // On success *data owns a new[] buffer the caller must delete[]; *size is written only then.
  if (bytes.isEmpty()) return false;
  *data = new char[bytes.size()];
  std::memcpy(*data, bytes.data(), bytes.size());
  *size = static_cast<int>(bytes.size());
  return true;
}

// Only the first APIC frame is taken, whatever its picture type.
bool id3v2Picture(TagLib::ID3v2::Tag* tag, char** data, int* size) {
  if (!tag) return false;
  const TagLib::ID3v2::FrameList& frames = tag->frameList("APIC");
  if (frames.isEmpty()) return false;
  auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frames.front());
  return picture && copyPicture(picture->picture(), data, size);
}

bool apePicture(TagLib::APE::Tag* tag, char** data, int* size) {
  if (!tag) return false;
  const TagLib::APE::ItemListMap& items = tag->itemListMap();
  const auto it = items.find(kApeCoverItem);
  if (it == items.end()) return false;
  const TagLib::ByteVector value = it->second.binaryData();
  // The item holds a description, a zero byte, then the picture; e.g. "cover.jpg" then zero at
  // offset 9 puts the picture at offset 10. An item with no zero byte is not taken as a picture.
  const int zero = value.find(TagLib::ByteVector(1, '\0'));
  if (zero < 0) return false;
  return copyPicture(value.mid(static_cast<unsigned int>(zero) + 1), data, size);
}

// Search order per container: MPEG tries ID3v2 then APE; WAV and AIFF only their ID3v2 chunk; MP4
// the first "covr" art; FLAC its picture blocks, then ID3v2; ASF the first WM/Picture; APE,
// Musepack and WavPack the APE cover item.
bool findPicture(TagLib::File* file, char** data, int* size) {
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
    return id3v2Picture(mpeg->ID3v2Tag(false), data, size) || apePicture(mpeg->APETag(false), data, size);
  }
  if (dynamic_cast<TagLib::RIFF::File*>(file) != nullptr) return id3v2Picture(id3v2TagOf(file), data, size);
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
    const TagLib::MP4::Tag* tag = mp4->tag();
    // contains is checked before item so that only an existing atom is converted.
    if (!tag || !tag->contains("covr")) return false;
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    return !covers.isEmpty() && copyPicture(covers.front().data(), data, size);
  }
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    const TagLib::List<TagLib::FLAC::Picture*> pictures = flac->pictureList();
    if (!pictures.isEmpty()) return copyPicture(pictures.front()->data(), data, size);
    return id3v2Picture(flac->ID3v2Tag(false), data, size);
  }
  if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
    const TagLib::ASF::Tag* tag = asf->tag();
    if (!tag) return false;
    const TagLib::ASF::AttributeList values = tag->attribute("WM/Picture");
    if (values.isEmpty()) return false;
    const TagLib::ASF::Picture picture = values.front().toPicture();
    return picture.isValid() && copyPicture(picture.picture(), data, size);
  }
  if (auto* ape = dynamic_cast<TagLib::APE::File*>(file)) return apePicture(ape->APETag(false), data, size);
  if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(file)) return apePicture(mpc->APETag(false), data, size);
  if (auto* wv = dynamic_cast<TagLib::WavPack::File*>(file)) return apePicture(wv->APETag(false), data, size);
  return false;
}

}  // namespace

ZRTag::ZRTag() = default;

ZRTag::~ZRTag() {
  // Closing in the destructor releases the FileRef even when the owner never calls close.
  close();
}

// Errors from destroying the FileRef are caught and logged so close, and with it the destructor,
// never throws; path and cached fields are left as they were.
void ZRTag::close() {
  try {
    file_.reset();
  } catch (...) {
    ZRLOG("tag: error while closing '%s'", path_);
  }
  opened_ = false;
}

bool ZRTag::open(const ZRString& path) {
  // opened_ and the cached fields are cleared before anything can fail, so a failed open never
  // reports the previous file's artist or title.
  opened_ = false;
  close();
  path_ = path;
  name_ = ZRString();
  artist_ = ZRString();
  title_ = ZRString();
  // A path ending in "$" skips the existence check and goes on to open.
  if (!FileExists(path) && !path.endsWith("$")) return false;
  name_ = path.getName();

  ZRString source = path;
  ZRString extension = path.getExt();
  extension.makeLowercase();
  // e.g. "song.cdg" reads "song.mp3" when it exists, otherwise "song.wav" without checking that
  // one.
  if (extension == "cdg") {
    source = path.getPathAndName() + ".mp3";
    if (!FileExists(source)) source = path.getPathAndName() + ".wav";
  }
  try {
    // Audio properties are read at Average accuracy so getAudioProperties has data; if
    // construction throws, an empty FileRef takes its place, so file_ is set after every open that
    // gets this far and later calls see isNull.
    file_ = std::make_unique<TagLib::FileRef>(source.utf8().c_str(), true, TagLib::AudioProperties::Average);
  } catch (...) {
    file_ = std::make_unique<TagLib::FileRef>();
  }

  getTagAndCopyToBuffer(file_.get(), kZRTagArtist, &artist_);
  getTagAndCopyToBuffer(file_.get(), kZRTagTitle, &title_);
  // The name is split only when the tag gave neither field, at the first " - ": "Artist - Title"
  // gives "Artist" and "Title", a name without a dash becomes the title.
  if (artist_.empty() && title_.empty()) {
    const ZRRange dash = name_.find(" - ");
    if (dash.position >= 0) {
      artist_ = name_.left(static_cast<int>(dash.position));
      title_ = name_.substr(static_cast<int>(dash.position + dash.length), -1);
    } else {
      title_ = name_;
    }
  }
  opened_ = true;
  return true;
}

void ZRTag::getTagAndCopyToBuffer(TagLib::FileRef* file, int index, ZRString* out) {
  // out is cleared before the other checks so every early return and every caught error leaves it
  // empty.
  if (!out) return;
  *out = ZRString();
  if (!file) return;
  try {
    // GenericTag dereferences file->tag() unchecked, so it is built only after this check.
    if (file->isNull() || !file->tag()) return;
    const GenericTag tag(file);
    auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file->file());
    TagLib::ID3v2::Tag* id3v2 = id3v2TagOf(file->file());
    switch (index) {
      case kZRTagArtist:
        *out = fromTagLib(tag.text(&TagLib::Tag::artist));
        break;
      case kZRTagTitle:
        *out = fromTagLib(tag.text(&TagLib::Tag::title));
        break;
      // ID3v2 text is passed through as stored; the MP4 tempo integer is used only when positive.
      case kZRTagBpm:
        if (id3v2) {
          *out = firstFrameText(id3v2, "TBPM");
        } else if (mp4 && mp4->tag() && mp4->tag()->contains("tmpo")) {
          // An absent item's integer is not initialised by TagLib: ask only for one that exists.
          const int bpm = mp4->tag()->item("tmpo").toInt();
          if (bpm > 0) *out = ZRString(std::to_string(bpm));
        }
        break;
      case kZRTagGenre:
        *out = fromTagLib(tag.text(&TagLib::Tag::genre));
        break;
      case kZRTagKey:
        // The short MP4 "initialkey" item wins over the iTunes freeform atom.
        if (id3v2) {
          *out = firstFrameText(id3v2, "TKEY");
        } else if (mp4 && mp4->tag()) {
          const TagLib::MP4::Tag* t = mp4->tag();
          *out = t->contains("initialkey") ? mp4FirstText(t, "initialkey")
                                           : mp4FirstText(t, "----:com.apple.iTunes:initialkey");
        }
        break;
      case kZRTagComment:
        // Without a clean ID3v2 comment the generic comment is used, which may then be a player's
        // private one.
        if (!cleanId3v2Comment(id3v2, out)) *out = fromTagLib(tag.text(&TagLib::Tag::comment));
        break;
      case kZRTagAlbum:
        *out = fromTagLib(tag.text(&TagLib::Tag::album));
        break;
      case kZRTagTrack:
        *out = numberText(tag.number(&TagLib::Tag::track));
        break;
      case kZRTagYear:
        *out = numberText(tag.number(&TagLib::Tag::year));
        break;
      default:
        break;
    }
  } catch (...) {
    *out = ZRString();
  }
}

// A null out is accepted and still reports true; artist and title come from the open-time cache
// only while opened_, and every other index, including number and time, is read live and ends
// empty when nothing provides it.
bool ZRTag::getField(int index, ZRString* out) {
  if (!out) return true;
  switch (index) {
    case kZRTagArtist:
      if (opened_) {
        *out = artist_;
        return true;
      }
      break;
    case kZRTagTitle:
      if (opened_) {
        *out = title_;
        return true;
      }
      break;
    case kZRTagFileName:
      *out = path_;
      return true;
    default:
      break;
  }
  getTagAndCopyToBuffer(file_.get(), index, out);
  return true;
}

// Writes go to the generic tag only, never to a WAV file's INFO chunk, and stay in memory until
// save.
bool ZRTag::setField(int index, const ZRString& text) {
  if (!file_) return false;
  try {
    if (file_->isNull() || !file_->tag()) return false;
    TagLib::Tag* tag = file_->tag();
    const TagLib::String value(text.utf8(), TagLib::String::UTF8);
    switch (index) {
      case kZRTagArtist:
        tag->setArtist(value);
        return true;
      case kZRTagTitle:
        tag->setTitle(value);
        return true;
      case kZRTagGenre:
        tag->setGenre(value);
        return true;
      case kZRTagComment:
        tag->setComment(value);
        return true;
      case kZRTagAlbum:
        tag->setAlbum(value);
        return true;
      case kZRTagTrack:
      case kZRTagYear: {
        // Track and year are unsigned in TagLib, so the integer is cast; e.g. "2003" sets year
        // 2003, while -1 leaves the field untouched and still succeeds.
        const int number = text.toInt();
        if (number == -1) return true;
        if (index == kZRTagTrack) {
          tag->setTrack(static_cast<unsigned int>(number));
        } else {
          tag->setYear(static_cast<unsigned int>(number));
        }
        return true;
      }
      case kZRTagFileName:
        return true;
      default:
        return false;
    }
  } catch (...) {
    ZRLOG("tag: error while changing field %d of '%s'", index, path_);
    return false;
  }
}

bool ZRTag::save() {
  if (!file_) return false;
  bool saved = false;
  try {
    // An empty FileRef counts as failure without calling save.
    saved = !file_->isNull() && file_->save();
  } catch (...) {
    saved = false;
  }
  ZRLOG(saved ? "tag: after saving OK" : "tag: after saving NOT ok");
  return saved;
}

bool ZRTag::getAudioProperties(int& rate, int& channels, int& bits, int& kbps, int& lengthMs,
                               int& fileBytes) {
  if (!file_) return false;
  // The outputs are set to -1 only after file_ is known to exist, and bits only on success.
  rate = channels = kbps = lengthMs = fileBytes = -1;
  try {
    if (file_->isNull()) return false;
    const TagLib::AudioProperties* properties = file_->audioProperties();
    if (!properties) return false;
    rate = properties->sampleRate();
    channels = properties->channels();
    bits = 16;
    kbps = properties->bitrate();
    // Whole seconds times 1000, e.g. 215 s gives 215000.
    lengthMs = properties->lengthInSeconds() * 1000;
    fileBytes = static_cast<int>(file_->file()->length());
    return true;
  } catch (...) {
    rate = channels = kbps = lengthMs = fileBytes = -1;
    return false;
  }
}

bool ZRTag::getPictureData(char** data, int* size) {
  if (!file_) return false;
  return getTagPicture(*file_, data, size);
}

bool ZRTag::getTagPicture(const TagLib::FileRef& file, char** data, int* size) {
  if (!data || !size) return false;
  *data = nullptr;
  try {
    if (file.isNull()) return false;
    return findPicture(file.file(), data, size);
  } catch (...) {
    delete[] * data;
    *data = nullptr;
    return false;
  }
}

ZRString ZRTag::composeArtistTitleString(const ZRString& artist, const ZRString& title) {
  if (!artist.empty() && !title.empty()) return artist + " - " + title;
  return artist.empty() ? title : artist;
}

int ZRTag::getGenreIdFromString(const ZRString& text) {
  if (text.empty()) return -1;
  ZRString trimmed = text;
  trimmed.trim(true);
  if (trimmed.empty()) return -1;
  try {
    // The genre table is Latin-1; the text's UTF-8 bytes are taken as such.
    const int index = TagLib::ID3v1::genreIndex(TagLib::String(trimmed.utf8(), TagLib::String::Latin1));
    // A result outside 0 to 254 is reported as unknown, -1.
    return index >= 0 && index < 255 ? index : -1;
  } catch (...) {
    return -1;
  }
}

void ZRTag::getTagID(int index, char* dst) {
  if (!dst) return;
  // dst needs room for the four-letter id and its terminator, five bytes.
  std::strcpy(dst, getTagID2(index));
}

const char* ZRTag::getTagID2(int index) {
  return index >= 0 && index < kZRTagFieldCount ? CTagIDs[index] : "";
}

int ZRTag::getTagID(const char* id) {
  if (!id) return -1;
  // A linear, case-sensitive search through CTagIDs.
  for (int i = 0; i < kZRTagFieldCount; ++i) {
    if (std::strcmp(CTagIDs[i], id) == 0) return i;
  }
  return -1;
}
