// Tags inside WAV files: a RIFF INFO list, an "id3 " chunk (ID3v2), or both, as DJ software and editors
// write them. TagLib's generic view of a WAV file is its ID3v2 chunk alone: the INFO list must still give
// the fields the ID3v2 chunk leaves empty, and the ID3v2 chunk its BPM, key, comment and cover as an MP3's
// tag does.

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/textidentificationframe.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tags/zr_tag.h"

namespace {

// A chunk as RIFF lays it out: id, little-endian size, the bytes, a pad byte after an odd size.
std::string riffChunk(const char* id, const TagLib::ByteVector& bytes) {
  std::string out(id, 4);
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((bytes.size() >> shift) & 0xff));
  out.append(bytes.data(), bytes.size());
  if (bytes.size() % 2 == 1) out.push_back('\0');
  return out;
}

// Appends the chunks to a WAV file and mends the RIFF size.
bool appendChunks(const std::string& path, const std::string& chunks) {
  std::string bytes = orvel_test::readFile(path);
  if (bytes.size() < 12) return false;
  bytes += chunks;
  const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((riffSize >> (8 * i)) & 0xff);
  return orvel_test::writeFile(path, bytes);
}

struct Fields {
  const char* title = "";
  const char* artist = "";
  const char* album = "";
  const char* genre = "";
  const char* comment = "";
  unsigned year = 0;
  unsigned track = 0;
};

std::string infoChunk(const Fields& f) {
  TagLib::RIFF::Info::Tag info;
  info.setTitle(TagLib::String(f.title, TagLib::String::UTF8));
  info.setArtist(TagLib::String(f.artist, TagLib::String::UTF8));
  info.setAlbum(TagLib::String(f.album, TagLib::String::UTF8));
  info.setGenre(TagLib::String(f.genre, TagLib::String::UTF8));
  info.setComment(TagLib::String(f.comment, TagLib::String::UTF8));
  info.setYear(f.year);
  info.setTrack(f.track);
  return riffChunk("LIST", info.render());
}

TagLib::ByteVector coverBytes() {
  const std::string bytes =
      std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'c') + std::string(1, '\0') + "end";
  return TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size()));
}

std::string id3Chunk(const Fields& f, const char* bpm, const char* key, bool cover) {
  TagLib::ID3v2::Tag tag;
  tag.setTitle(TagLib::String(f.title, TagLib::String::UTF8));
  tag.setArtist(TagLib::String(f.artist, TagLib::String::UTF8));
  tag.setComment(TagLib::String(f.comment, TagLib::String::UTF8));
  for (const auto& [id, text] : {std::pair<const char*, const char*>{"TBPM", bpm}, {"TKEY", key}}) {
    if (*text == '\0') continue;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(text);
    tag.addFrame(frame);
  }
  if (cover) {
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame();
    picture->setMimeType("image/jpeg");
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setPicture(coverBytes());
    tag.addFrame(picture);
  }
  return riffChunk("id3 ", tag.render());
}

ZRString field(ZRTag& tag, int index) {
  ZRString out;
  tag.getField(index, &out);
  return out;
}

class ZRTagWav : public ::testing::Test {
 protected:
  // A one-second stereo WAV file named name, with the chunks after its sound.
  std::string wav(const char* name, const std::string& chunks) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(orvel_test::writeWav16(path, std::vector<int16_t>(2 * 44100, 500), 2, 44100));
    EXPECT_TRUE(appendChunks(path, chunks));
    return path;
  }
  orvel_test::TempDir dir_;
};

TEST_F(ZRTagWav, TheInfoListGivesTheFields) {
  Fields info;
  info.title = "Night Drive";
  info.artist = "Orla Vance";
  info.album = "Late Roads";
  info.genre = "House";
  info.comment = "warm-up";
  info.year = 2019;
  info.track = 4;
  ZRTag tag;
  ASSERT_TRUE(tag.open(ZRString(wav("Some Name.wav", infoChunk(info)))));
  EXPECT_EQ(field(tag, kZRTagTitle).utf8(), "Night Drive");
  EXPECT_EQ(field(tag, kZRTagArtist).utf8(), "Orla Vance");
  EXPECT_EQ(field(tag, kZRTagAlbum).utf8(), "Late Roads");
  EXPECT_EQ(field(tag, kZRTagGenre).utf8(), "House");
  EXPECT_EQ(field(tag, kZRTagComment).utf8(), "warm-up");
  EXPECT_EQ(field(tag, kZRTagYear).utf8(), "2019");
  EXPECT_EQ(field(tag, kZRTagTrack).utf8(), "4");
  int rate = 0, channels = 0, bits = 0, kbps = 0, lengthMs = 0, bytes = 0;
  ASSERT_TRUE(tag.getAudioProperties(rate, channels, bits, kbps, lengthMs, bytes));
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(lengthMs, 1000);
}

TEST_F(ZRTagWav, TheId3ChunkGivesTheFieldsTempoKeyAndCover) {
  Fields id3;
  id3.title = "Morning Run";
  id3.artist = "Kai Brenner";
  id3.comment = "peak time";
  ZRTag tag;
  ASSERT_TRUE(tag.open(ZRString(wav("other.wav", id3Chunk(id3, "124", "8A", true)))));
  EXPECT_EQ(field(tag, kZRTagTitle).utf8(), "Morning Run");
  EXPECT_EQ(field(tag, kZRTagArtist).utf8(), "Kai Brenner");
  EXPECT_EQ(field(tag, kZRTagComment).utf8(), "peak time");
  EXPECT_EQ(field(tag, kZRTagBpm).utf8(), "124");
  EXPECT_EQ(field(tag, kZRTagKey).utf8(), "8A");
  char* data = nullptr;
  int size = 0;
  ASSERT_TRUE(tag.getPictureData(&data, &size));
  const TagLib::ByteVector expected = coverBytes();
  EXPECT_EQ(std::string(data, static_cast<size_t>(size)), std::string(expected.data(), expected.size()));
  delete[] data;
}

// Both chunks: the ID3v2 chunk's fields win; the INFO list gives those it lacks.
TEST_F(ZRTagWav, WithBothTheId3ChunkWinsAndTheInfoListFillsItsGaps) {
  Fields id3;
  id3.title = "From Id3";
  id3.artist = "Id3 Artist";
  Fields info;
  info.title = "From Info";
  info.artist = "Info Artist";
  info.album = "Info Album";
  info.year = 2001;
  ZRTag tag;
  ASSERT_TRUE(tag.open(ZRString(wav("both.wav", infoChunk(info) + id3Chunk(id3, "", "", false)))));
  EXPECT_EQ(field(tag, kZRTagTitle).utf8(), "From Id3");
  EXPECT_EQ(field(tag, kZRTagArtist).utf8(), "Id3 Artist");
  EXPECT_EQ(field(tag, kZRTagAlbum).utf8(), "Info Album");
  EXPECT_EQ(field(tag, kZRTagYear).utf8(), "2001");
  EXPECT_EQ(field(tag, kZRTagBpm).utf8(), "");
}

// A WAV file without tags keeps the name's rule: "Artist - Title.wav".
TEST_F(ZRTagWav, WithoutTagsTheNameGivesArtistAndTitle) {
  ZRTag tag;
  ASSERT_TRUE(tag.open(ZRString(wav("Orla Vance - Night Drive.wav", ""))));
  EXPECT_EQ(field(tag, kZRTagArtist).utf8(), "Orla Vance");
  EXPECT_EQ(field(tag, kZRTagTitle).utf8(), "Night Drive");
}

}  // namespace
