// The tempo the background analysis reads from steady beats in every container, and from a low-bitrate
// Ogg Vorbis file of a kick on every beat and a hat on every off-beat, in steady and in free mode. At
// its lowest quality Vorbis smears the kick's attack and keeps the hat's: their onsets come out about
// even and nearly cancel at the beat frequency, and this 140 BPM track was read as 139.73 to 139.84 (its
// grid a sixteenth off within one to two minutes). The hat levels span that balance, so that wherever
// this encoder puts it one of them meets it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "deck_test_util.h"
#include "dsp/engine/zr_batch_audio_detection.h"
#include "support/media_encoder.h"
#include "tests/dsp/track_analysis_signals.h"

namespace {

struct VorbisTempoCase {
  double hatLevel;  // beside the kick's 0.705 (see track_analysis::sineKickHatTrack)
  bool steady;
};

std::string caseName(const VorbisTempoCase& c) {
  char name[32];
  std::snprintf(name, sizeof name, "hat%03d%s", static_cast<int>(c.hatLevel * 100 + 0.5),
                c.steady ? "_steady" : "");
  return name;
}
void PrintTo(const VorbisTempoCase& c, std::ostream* out) {
  *out << caseName(c);
}

// What the background analysis stores for the file at path, a track of the library.
TZRDatabaseTrack analysedRecord(const std::string& stripes, const std::string& path, bool steady) {
  ZRBatchAudioDetection analyser(ZRString(stripes), false, steady);
  TZRDatabaseTrack record;
  record.tags[kTagFileName] = ZRString(path);
  ZRDatabase::getInstance()->addOrUpdate(&record);
  analyser.analyzeFileAndUpdateDatabase(ZRString(path), 0);
  TZRDatabaseTrack stored;
  EXPECT_TRUE(ZRDatabase::getInstance()->getTrackIdData(record.id, &stored));
  return stored;
}

class LowBitrateVorbisTempo : public ::testing::TestWithParam<VorbisTempoCase> {};

TEST_P(LowBitrateVorbisTempo, ReadsTheTrueTempo) {
  const VorbisTempoCase& c = GetParam();
  constexpr double kBpm = 140;  // a beat every 18,900 frames
  constexpr double kSeconds = 45;
  const std::vector<int16_t> pcm =
      track_analysis::sineKickHatTrack(beat_test::beatSamples(kBpm, kBpm, kSeconds), kSeconds, c.hatLevel);

  orvel_test::TempDir dir;
  const std::string path = dir.file("kick_hat.ogg");
  orvel_test::EncodeOptions options;
  options.vbr = true;
  options.quality = -1;  // the encoder's lowest, about 20 kbit/s for this track
  const std::string why = orvel_test::encodeAudio(path, "ogg", "libvorbis", pcm, 2, 44100, options);
  if (!why.empty()) GTEST_SKIP() << "cannot make Ogg Vorbis media: " << why;

  std::filesystem::create_directories(dir.file("Stripes"));
  const TZRDatabaseTrack stored = analysedRecord(dir.file("Stripes"), path, c.steady);
  EXPECT_EQ(stored.durationMs, 45000);
  EXPECT_NEAR(stored.bpm, kBpm, 0.05);
}

const VorbisTempoCase kCases[] = {{0.28, false}, {0.3, false}, {0.32, false},
                                  {0.28, true},  {0.3, true},  {0.32, true}};

// Steady generated beats in every container the library meets, Ogg Vorbis at the encoder's default quality
// among them, read their tempo within 0.05 BPM in steady and in free mode.
TEST(SteadyBeatTempo, EveryContainerReadsTheTrueTempo) {
  using track_analysis::Material;
  const track_analysis::TrackRecipe recipes[] = {
      {"clicks", Material::kClicks, 140, 140, 40},
      {"drums and chord", Material::kDrumsAndChord, 140, 140, 40},
      {"kick, hat and chord", Material::kKickHatChord, 140, 140, 40}};
  struct Container {
    const char *extension, *muxer, *encoder;
    bool vbr;
  } containers[] = {{"wav", nullptr, nullptr, false},
                    {"ogg", "ogg", "libvorbis", true},
                    {"mp3", "mp3", "libmp3lame", false},
                    {"flac", "flac", "flac", false},
                    {"m4a", "ipod", "aac", false}};
  orvel_test::TempDir dir;
  std::filesystem::create_directories(dir.file("Stripes"));
  int made = 0;
  for (const track_analysis::TrackRecipe& recipe : recipes) {
    const std::vector<int16_t> pcm = track_analysis::makeTrack(recipe);
    for (const Container& c : containers) {
      const std::string path = dir.file("beat" + std::to_string(made++) + "." + c.extension);
      if (c.muxer) {
        orvel_test::EncodeOptions options;
        options.vbr = c.vbr;
        options.quality = 3;  // the encoder's default
        const std::string why = orvel_test::encodeAudio(path, c.muxer, c.encoder, pcm, 2, 44100, options);
        if (!why.empty()) GTEST_SKIP() << "cannot make " << c.extension << " media: " << why;
      } else {
        ASSERT_TRUE(orvel_test::writeWav16(path, pcm, 2, 44100));
      }
      for (const bool steady : {true, false}) {
        SCOPED_TRACE(::testing::Message()
                     << recipe.name << ", " << c.extension << (steady ? ", steady" : ""));
        EXPECT_NEAR(analysedRecord(dir.file("Stripes"), path, steady).bpm, 140.0, 0.05);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, LowBitrateVorbisTempo, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VorbisTempoCase>& info) {
                           return caseName(info.param);
                         });

}  // namespace
