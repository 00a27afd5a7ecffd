#include "dsp/engine/sound_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codecs/zr_karaoke_package.h"
#include "codecs/zr_master_codec.h"
#include "database/zr_database.h"
#include "database/zr_stripe_file.h"
#include "deck_test_util.h"
#include "dsp/zr_audio_detection.h"
#include "support/proc_cpu.h"
#include "support/test_support.h"

namespace {

using namespace deck_test;

class DeckTest : public DeckFixture {};

TEST_F(DeckTest, LoadReportsEventsAndPlaysTheTrack) {
  const long frames = 3 * 44100 + 1000;
  loadAndDecode(patternTrack(frames));
  EXPECT_EQ(deck->GetLength(), frames);
  EXPECT_EQ(deck->getBlockCount(), 4);
  EXPECT_TRUE(deck->GetArtist().empty());  // not in the library
  EXPECT_EQ(deck->GetFileName().utf8(), dir.file("pattern.wav"));

  // Every frame plays as decoded, from the first one on.
  deck->PlayPause(1);
  const std::vector<float> out = render(frames - 2);
  for (long i = 0; i < frames - 2; ++i) {
    ASSERT_FLOAT_EQ(out[2 * i], patternValue(i) * kScale) << i;
    ASSERT_FLOAT_EQ(out[2 * i + 1], -patternValue(i) * kScale) << i;
  }
}

// A karaoke song (its sound with a .cdg of graphics beside it) is opened through its graphics, but the deck
// tells the song's own path: the library and the karaoke rotation find the track by it (the rotation took
// a singer whose song was on the deck for one who had not sung yet, and called the same singer again).
TEST_F(DeckTest, AKaraokeSongKeepsItsOwnPathOnTheDeck) {
  // A deck made once the karaoke support is in has the graphics' decoder.
  installKaraokeSupport();
  auto karaokeDeck = std::make_unique<CSoundSource>(1, ZRString(stripes()));
  const std::string song = patternTrack(2 * 44100, "song.wav");
  ASSERT_TRUE(orvel_test::writeFile(dir.file("song.cdg"), std::string(24 * 300 * 2, '\0')));
  // The load opens the graphics (a .cdg beside the sound is always taken), which bring the sound along.
  loadAndDecode(song, karaokeDeck.get());
  EXPECT_EQ(karaokeDeck->GetFileName().utf8(), song);
  karaokeDeck.reset();
  ZRMasterCodec::setVideoDecoderFactory(nullptr);
  ZRMasterCodec::setZipCdgExtractors(nullptr, nullptr);
}

// The key shift a load asks for (a singer's key in the karaoke rotation) is in place when the track opens:
// whoever sees the track ready sees its key, never the last track's for a moment.
std::atomic<int> keyAtOpen{-1};
void noteKeyAtOpen(unsigned long code, CSoundSource* d) {
  if (code == 1) keyAtOpen.store(d->GetPitchKey());
}

TEST_F(DeckTest, TheLoadsKeyShiftIsInPlaceWhenTheTrackOpens) {
  deck->setOpenCloseHook(&noteKeyAtOpen);
  ZRCodecBase::OpenStruct shifted;
  shifted.path = ZRString(patternTrack(44100));
  shifted.keyShift = 2.0f;
  ASSERT_TRUE(deck->OpenFileName(&shifted, nullptr));
  waitDecoded(deck.get());
  EXPECT_EQ(keyAtOpen.load(), 200);
  EXPECT_EQ(deck->GetPitchKey(), 200);
  // The next track, asked for without a shift, opens at its own key.
  loadAndDecode(patternTrack(44100, "plain.wav"));
  EXPECT_EQ(keyAtOpen.load(), 0);
  EXPECT_EQ(deck->GetPitchKey(), 0);
  deck->setOpenCloseHook(nullptr);
}

TEST_F(DeckTest, EventSequenceOfALoad) {
  const std::string path = patternTrack(20 * 44100);
  ASSERT_TRUE(request(path));
  EXPECT_FALSE(request(path)) << "a second request while one is pending is refused";
  const std::vector<int> events = collectEvents([](const std::vector<int>& v) { return contains(v, 32); });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), 1);
  const auto at = [&](int e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  ASSERT_TRUE(contains(events, 2));
  ASSERT_TRUE(contains(events, 32));
  EXPECT_LT(at(1), at(2));
  EXPECT_LT(at(2), at(32));
  if (contains(events, 16)) {
    EXPECT_LT(at(16), at(32));
  }
  EXPECT_FALSE(contains(events, 4));
  for (int e : events) EXPECT_TRUE(e == 1 || e == 2 || e == 8 || e == 16 || e == 32) << e;

  // Unloading ends with an empty deck, the track it replaced closed.
  ASSERT_TRUE(request("---$"));
  const std::vector<int> unload = collectEvents([](const std::vector<int>& v) { return contains(v, 4); });
  // An unload fails at once, so on a busy machine the single pending event may already hold the 4 when the
  // poll first looks: the request's 1 is then replaced, never reordered or followed by anything else.
  EXPECT_TRUE(unload == (std::vector<int>{1, 4}) || unload == (std::vector<int>{4}))
      << ::testing::PrintToString(unload);
  EXPECT_EQ(deck->GetLength(), 0);
  EXPECT_TRUE(deck->isTrackClosed());
  EXPECT_FALSE(deck->isTrackReady());
}

TEST_F(DeckTest, RefusedLoadsEndEmpty) {
  const std::string empty = dir.file("empty.wav");
  ASSERT_TRUE(orvel_test::writeWav16(empty, {}, 2, 44100));
  const std::string text = dir.file("notes.mp3");
  ASSERT_TRUE(orvel_test::writeFile(text, "this is not audio at all, only some words"));
  const std::string tooLong = dir.file("long.wav");
  ASSERT_TRUE(writeSparseWav8(tooLong, CSoundSource::kMaxTrackFrames + 1));
  for (const std::string& path : {empty, text, tooLong, dir.file("missing.wav")}) {
    ASSERT_TRUE(request(path)) << path;
    const std::vector<int> events = collectEvents([](const std::vector<int>& v) { return contains(v, 4); });
    // The deck keeps one pending event, so the request's 1 may already be
    // replaced by the 4 when the poll first looks; the track never opens.
    ASSERT_FALSE(events.empty()) << path;
    EXPECT_EQ(events.back(), 4) << path;
    EXPECT_FALSE(contains(events, 2)) << path;
    EXPECT_EQ(deck->GetLength(), 0) << path;
  }
}

TEST_F(DeckTest, LongestTrackIsAccepted) {
  const std::string path = dir.file("longest.wav");
  ASSERT_TRUE(writeSparseWav8(path, CSoundSource::kMaxTrackFrames));
  ASSERT_TRUE(request(path));
  const std::vector<int> events =
      collectEvents([](const std::vector<int>& v) { return contains(v, 2) || contains(v, 4); });
  ASSERT_TRUE(contains(events, 2));
  EXPECT_EQ(deck->GetLength(), CSoundSource::kMaxTrackFrames);
  EXPECT_EQ(deck->getBlockCount(), CSoundSource::kMaxBlocks);
  // Unload at once rather than decode 3 GB.
  ASSERT_TRUE(request("---$"));
  collectEvents([](const std::vector<int>& v) { return contains(v, 4); });
  EXPECT_EQ(deck->GetLength(), 0);
}

TEST_F(DeckTest, EveryFrameOfAShortLastBlockIsKept) {
  struct Case {
    long frames;
    int blocks;
  };
  for (const Case c : {Case{1, 1}, Case{44100, 1}, Case{44100 + 100, 2}, Case{2 * 44100 + 255, 3}}) {
    loadAndDecode(patternTrack(c.frames, ("short" + std::to_string(c.frames) + ".wav").c_str()));
    EXPECT_EQ(deck->getBlockCount(), c.blocks) << c.frames;
    const long tail = std::min<long>(c.frames, 300);
    std::vector<float> out(2 * tail);
    deck->GetAudioData(out.data(), static_cast<int>(c.frames - tail), static_cast<int>(tail));
    for (long i = 0; i < tail; ++i) {
      ASSERT_FLOAT_EQ(out[2 * i], patternValue(c.frames - tail + i) * kScale) << c.frames << " frame " << i;
    }
  }
}

TEST_F(DeckTest, BlocksAroundASeekAreDecodedFirst) {
  // Ten minutes of silence in a sparse file: decoding takes long enough to
  // watch the order.
  const std::string path = dir.file("ten.wav");
  ASSERT_TRUE(writeSparseWav8(path, 600 * 44100));
  ASSERT_TRUE(request(path));
  collectEvents([](const std::vector<int>& v) { return contains(v, 2) || contains(v, 4); });
  ASSERT_EQ(deck->getBlockCount(), 600);
  const int target = 450;
  playFrom(target * 44100.0 + 22050);
  std::vector<float> buffer(2 * 512);
  deck->GetSamples(buffer.data(), 512);  // applies the seek
  int frontier = 0;
  while (frontier < 600 && deck->isBlockDecoded(frontier)) ++frontier;
  if (frontier >= target - 10) GTEST_SKIP() << "decoding finished before the seek could be watched";

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!deck->isBlockDecoded(target) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(deck->isBlockDecoded(target));
  int between = 0;
  for (int b = frontier + 20; b < target - 5; ++b) between += deck->isBlockDecoded(b) ? 1 : 0;
  EXPECT_LT(between, target - 5 - (frontier + 20)) << "the seek target waited for the linear fill";
}

TEST_F(DeckTest, SpeedRampBrakeAndInstantChangeAtTheStart) {
  loadAndDecode(patternTrack(5 * 44100));
  deck->PlayPause(1);
  deck->SetSpeed(0.5);
  render(1);
  EXPECT_DOUBLE_EQ(deck->GetCurrentSpeed(), 0.5) << "at position 0 a change applies at once";

  render(2000);
  deck->SetSpeed(1.0);  // target 1.0: 2000 frames
  render(1990);
  EXPECT_LT(deck->GetCurrentSpeed(), 1.0);
  EXPECT_GT(deck->GetCurrentSpeed(), 0.99);
  render(20);
  EXPECT_DOUBLE_EQ(deck->GetCurrentSpeed(), 1.0);

  deck->SetSpeed(0.1);  // target 0.1: 500 frames
  render(490);
  EXPECT_GT(deck->GetCurrentSpeed(), 0.1);
  render(20);
  EXPECT_DOUBLE_EQ(deck->GetCurrentSpeed(), 0.1);

  deck->SetSpeed(1.0);
  render(2100);
  ASSERT_DOUBLE_EQ(deck->GetCurrentSpeed(), 1.0);
  const double before = deck->GetPlayPosition();
  deck->SetBrake(1);  // from 1.0 to 0 over 62500 frames
  render(62490);
  EXPECT_GT(deck->GetCurrentSpeed(), 0.0);
  render(20);
  EXPECT_DOUBLE_EQ(deck->GetCurrentSpeed(), 0.0);
  EXPECT_NEAR(deck->GetPlayPosition() - before, 31250, 20);
  const std::vector<float> stopped = render(100);
  for (float v : stopped) EXPECT_EQ(v, 0.0f);
  deck->SetBrake(0);
  EXPECT_EQ(deck->GetBrake(), 0);
}

TEST_F(DeckTest, PitchGivesNominalSpeed) {
  deck->SetPitch(800);
  EXPECT_DOUBLE_EQ(deck->GetNominalSpeed(), 1.08);
  deck->SetDirection(-1);
  EXPECT_DOUBLE_EQ(deck->GetNominalSpeed(), -1.08);
  deck->SetPitchKey(1200);
  EXPECT_DOUBLE_EQ(deck->GetPitchRatio(), 2.0);
}

TEST_F(DeckTest, PauseFadesOutWithin441Frames) {
  const std::string path = dir.file("dc.wav");
  ASSERT_TRUE(orvel_test::writeWav16(path, std::vector<int16_t>(2 * 3 * 44100, 10000), 2, 44100));
  loadAndDecode(path);
  playFrom(10000);
  render(1000);
  deck->PlayPause(0);
  const std::vector<float> out = render(1024);
  EXPECT_FLOAT_EQ(out[0], 10000 * kScale);
  int lastNonZero = -1;
  for (int k = 0; k < 1024; ++k) {
    if (out[2 * k] != 0.0f) lastNonZero = k;
    if (k > 0) {
      EXPECT_LE(out[2 * k], out[2 * k - 2]);
    }
  }
  EXPECT_GT(lastNonZero, 400);
  EXPECT_LE(lastNonZero, 442);
  for (float v : render(512)) EXPECT_EQ(v, 0.0f);
}

TEST_F(DeckTest, SeekingWhilePlayingLandsFrameExact) {
  loadAndDecode(patternTrack(5 * 44100));
  deck->PlayPause(1);
  render(3000);
  for (const long target : {77777L, 1234L, 150000L}) {
    deck->SetPositionAsync(static_cast<double>(target));
    const std::vector<float> out = render(256);
    for (int k = 0; k < 256; ++k) ASSERT_FLOAT_EQ(out[2 * k], patternValue(target + k) * kScale) << target;
    // The reader sits one frame ahead of what it outputs: at the integer
    // position p it outputs frame p - 1.
    EXPECT_DOUBLE_EQ(deck->GetPlayPosition(), target + 256.0);
  }
  EXPECT_EQ(deck->GetCurrentPos(), 150256);
}

TEST_F(DeckTest, ReversePlayRunsBackwards) {
  loadAndDecode(patternTrack(5 * 44100));
  playFrom(100000);
  deck->SetDirection(-1);
  render(2100);  // turning round takes 2000 frames
  ASSERT_DOUBLE_EQ(deck->GetCurrentSpeed(), -1.0);
  const double position = deck->GetPlayPosition();
  const std::vector<float> out = render(1000);
  for (int k = 1; k < 1000; ++k) {
    ASSERT_NEAR(out[2 * k] - out[2 * k - 2], -kScale, 1e-6) << k;
  }
  EXPECT_DOUBLE_EQ(deck->GetPlayPosition(), position - 1000);
}

TEST_F(DeckTest, MissingBlockPlaysSilenceWhileTimeGoesOn) {
  loadAndDecode(patternTrack(10 * 44100));
  playFrom(5 * 44100 + 1000);
  render(256);
  deck->ClearBlock(5, 1);
  const double before = deck->GetPlayPosition();
  const std::vector<float> out = render(256);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_DOUBLE_EQ(deck->GetPlayPosition(), before + 256);

  // The streaming thread is asked to fill it again.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!deck->isBlockDecoded(5) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(deck->isBlockDecoded(5));
  const long at = static_cast<long>(deck->GetPlayPosition());
  const std::vector<float> back = render(64);
  EXPECT_FLOAT_EQ(back[0], patternValue(at) * kScale);

  std::vector<float> big(2 * 4411, 1.0f);
  deck->GetSamples(big.data(), 4411);
  for (float v : big) ASSERT_EQ(v, 0.0f);
}

TEST_F(DeckTest, UnloadDuringTheFinalAnalysisWaitsForIt) {
  const std::string path = dir.file("chord.wav");
  std::vector<int16_t> chord = sine(220.0, 120.0);
  const std::vector<int16_t> fifth = sine(330.0, 120.0);
  for (size_t i = 0; i < chord.size(); ++i) chord[i] = static_cast<int16_t>(chord[i] / 2 + fifth[i] / 2);
  ASSERT_TRUE(orvel_test::writeWav16(path, chord, 2, 44100));
  const std::string stripes = dir.file("Stripes");
  std::filesystem::create_directory(stripes);
  TZRDatabaseTrack record;
  record.tags[kTagFileName] = ZRString(path);
  const int32_t id = ZRDatabase::getInstance()->addOrUpdate(&record);
  ASSERT_GE(id, 0);

  ZRCodecBase::OpenStruct r;
  r.path = ZRString(path);
  ASSERT_TRUE(deck->OpenFileName(&r, &record));
  // The unload is asked for as soon as the final analysis starts, so it normally arrives while the
  // analysis still reads the display arrays.
  const std::vector<int> events =
      collectEvents([](const std::vector<int>& v) { return contains(v, 16) || contains(v, 32); }, 60);
  ASSERT_TRUE(contains(events, 16) || contains(events, 32));
  ASSERT_TRUE(request("---$"));
  const std::vector<int> after = collectEvents([](const std::vector<int>& v) { return contains(v, 4); });
  EXPECT_TRUE(contains(after, 4));
  EXPECT_EQ(deck->GetLength(), 0);

  // The close waited for the analysis: its results reached the library and the stripe file, which they
  // cannot when the close frees the arrays under a running analysis.
  TZRDatabaseTrack stored;
  ASSERT_TRUE(ZRDatabase::getInstance()->getTrackIdData(id, &stored));
  EXPECT_NEAR(stored.bpm, 120.0f, 60.0f) << "a tempo was found and saved";
  ASSERT_FALSE(stored.stripe.empty());
  EXPECT_FALSE(orvel_test::readFile(stripeFilePath(ZRString(stripes), stored.stripe).utf8()).empty());
}

TEST_F(DeckTest, TrackPlayedIsReportedOncePerTrack) {
  const std::string path = patternTrack(3 * 44100);
  TZRDatabaseTrack record;
  record.tags[kTagFileName] = ZRString(path);
  record.tags[kTagArtist] = "Artist";
  record.tags[kTagTitle] = "Title";
  std::atomic<int> reports{0};
  std::string reportedPath;
  deck->setTrackPlayedCallback(
      [&](int deckId, ZRString p) {
        EXPECT_EQ(deckId, 0);
        reportedPath = p.utf8();
        reports.fetch_add(1);
        return true;
      },
      nullptr);
  deck->setTrackPlayedMinimumDuration(0.2f);
  const auto load = [&] {
    ZRCodecBase::OpenStruct r;
    r.path = ZRString(path);
    ASSERT_TRUE(deck->OpenFileName(&r, &record));
    collectEvents(
        [](const std::vector<int>& v) { return contains(v, 2) || contains(v, 4) || contains(v, 32); });
    ASSERT_TRUE(deck->isTrackReady());
  };
  const auto waitReports = [&](int n) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (reports.load() < n && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  load();
  EXPECT_EQ(deck->GetArtist(), ZRString("Artist"));
  EXPECT_EQ(deck->GetTitle(), ZRString("Title"));
  deck->PlayPause(1);
  render(4410);
  deck->PlayPause(0);
  render(4410);  // paused time does not count
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(reports.load(), 0);
  deck->PlayPause(1);
  render(4410 + 100);
  waitReports(1);
  EXPECT_EQ(reports.load(), 1);
  EXPECT_EQ(reportedPath, path);
  render(20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(reports.load(), 1);

  load();  // a new track counts again
  deck->PlayPause(1);
  render(10000);
  waitReports(2);
  EXPECT_EQ(reports.load(), 2);
}

// A deck left empty by a failed load has no track to start or report: asked to play after loading, it
// stays stopped, and set playing by hand it counts no frames towards a report of the track that failed.
TEST_F(DeckTest, AFailedLoadLeavesNothingToStartOrReport) {
  std::atomic<int> reports{0};
  deck->setTrackPlayedCallback(
      [&](int, ZRString) {
        reports.fetch_add(1);
        return true;
      },
      nullptr);
  deck->setTrackPlayedMinimumDuration(0.2f);
  TZRDatabaseTrack record;
  record.tags[kTagFileName] = ZRString(dir.file("missing.wav"));
  ZRCodecBase::OpenStruct missing;
  missing.path = record.tags[kTagFileName];
  missing.playAfterLoad = true;
  ASSERT_TRUE(deck->OpenFileName(&missing, &record));
  ASSERT_TRUE(contains(collectEvents([](const std::vector<int>& v) { return contains(v, 4); }), 4));
  render(44100);  // longer than auto-play waits
  EXPECT_FALSE(deck->IsPlaying());
  deck->PlayPause(1);
  render(4 * 4410);  // twice the minimum
  // The deck looks whether a report is due at its next pass, the latest before it opens the next track.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  loadAndDecode(patternTrack(44100));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(reports.load(), 0) << "the track that failed to load was reported as played";
}

// An empty deck's threads rest: nothing wakes them until a load, which is decoded as promptly as ever;
// while the track is open they look on their intervals (the audio thread's hand-overs wake nobody), and
// once it is unloaded they rest again.
TEST_F(DeckTest, AnEmptyDecksThreadsRestUntilALoad) {
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("SC-streaming"));
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("SC-dsp"));
  loadAndDecode(patternTrack(3 * 44100));
  EXPECT_FALSE(orvel_test::ownThreadsNamedRest("SC-dsp", std::chrono::milliseconds(1000), {}))
      << "the load did not wake the thread that passes the audio thread's requests on";
  deck->PlayPause(1);
  render(4410);
  ASSERT_TRUE(request("---$"));
  ASSERT_TRUE(contains(collectEvents([](const std::vector<int>& v) { return contains(v, 4); }), 4));
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("SC-streaming"));
  EXPECT_TRUE(orvel_test::ownThreadsNamedRest("SC-dsp"));
  // Rested, it still decodes the next load.
  loadAndDecode(patternTrack(44100, "next.wav"));
}

TEST_F(DeckTest, StripeStandsInForTheAnalysisUnlessMalformed) {
  const long frames = 4 * 44100;
  const std::string path = patternTrack(frames);
  const int points = 4 * 441;
  std::vector<float> onsets(points, 0.01f), amplitudes(points, 0.5f), marks(points, 0.1f);
  for (int i = 0; i < points; i += 100) marks[i] = 55.5f;
  std::unique_ptr<ZRAudioDetection> detector(ZRAudioDetection::create(true, false, false));
  detector->setMarkValues(55.0f, 65.0f);
  const std::string stripes = dir.file("Stripes");
  std::filesystem::create_directory(stripes);
  TZRDatabaseTrack record;
  record.tags[kTagFileName] = ZRString(path);
  record.bpm = 120.0f;
  ZRDatabase::saveStripe(&record, ZRString(stripes), detector.get(), true, 0.8f, onsets.data(),
                         amplitudes.data(), marks.data(), points);
  ASSERT_FALSE(record.stripe.empty());
  const std::string stripePath = stripeFilePath(ZRString(stripes), record.stripe).utf8();
  const std::string good = orvel_test::readFile(stripePath);
  ASSERT_FALSE(good.empty());

  // What the load's wait took from the deck: on a busy machine the open and the end of a short analysis
  // can be taken in one look, so the analysis may already be among them.
  std::vector<int> loadEvents;
  const auto load = [&] {
    ZRCodecBase::OpenStruct r;
    r.path = ZRString(path);
    ASSERT_TRUE(deck->OpenFileName(&r, &record));
    loadEvents = collectEvents(
        [](const std::vector<int>& v) { return contains(v, 2) || contains(v, 4) || contains(v, 32); });
    ASSERT_TRUE(deck->isTrackReady());
  };
  load();
  EXPECT_TRUE(deck->isStripeLoaded());

  // A beat count far beyond the file: the stripe counts as absent and the
  // track is analysed again.
  std::string bad = good;
  const int32_t huge = 0x7fffffff;
  std::memcpy(bad.data() + 28 + 5 * points, &huge, 4);
  ASSERT_TRUE(orvel_test::writeFile(stripePath, bad));
  load();
  EXPECT_FALSE(deck->isStripeLoaded());
  const std::vector<int> analysed =
      contains(loadEvents, 32) ? loadEvents
                               : collectEvents([](const std::vector<int>& v) { return contains(v, 32); });
  EXPECT_TRUE(contains(analysed, 32));
}

TEST_F(DeckTest, KeyLockKeepsThePitch) {
  const std::string path = dir.file("sine.wav");
  ASSERT_TRUE(orvel_test::writeWav16(path, sine(440.0, 12.0), 2, 44100));
  loadAndDecode(path);
  deck->PlayPause(1);
  const double normal = dominantFrequency(render(2 * 44100));
  EXPECT_NEAR(normal, 440.0, 2.0);

  deck->SetPitch(1000);  // speed 1.1
  render(4410);
  const double fast = dominantFrequency(render(2 * 44100));
  EXPECT_NEAR(fast, 484.0, 3.0);

  deck->SetMasterTempo(1);
  render(4410);
  const double start = deck->GetPlayPosition();
  std::vector<int> jumps;
  std::vector<float> locked;
  for (int i = 0; i < 60; ++i) {
    const std::vector<float> out = render(1470);
    locked.insert(locked.end(), out.begin(), out.end());
    jumps.push_back(deck->GetKeyLockJump());
  }
  EXPECT_NEAR(dominantFrequency(locked), 440.0, 6.0);
  // Time still runs at 1.1: every 3528 frames the position jumps by about 353.
  EXPECT_NEAR((deck->GetPlayPosition() - start) / (60 * 1470.0), 1.1, 0.03);
  for (int j : jumps) {
    EXPECT_GE(j, 353 - 302);
    EXPECT_LE(j, 353 + 302);
  }
}

// The key lock's output at speed 1.08 over a rhythmic track, its jumps crossing block boundaries, pinned bit
// for bit: the correlation search may be made faster, not different.
TEST_F(DeckTest, KeyLockOutputPinned) {
  loadAndDecode(patternTrack(8 * 44100));
  deck->SetPitch(800);
  deck->SetMasterTempo(1);
  deck->PlayPause(1);
  std::vector<float> out;
  std::vector<int> jumps;
  for (int i = 0; i < 110; ++i) {
    const std::vector<float> buffer = render(1024 + (i * 37) % 300);
    out.insert(out.end(), buffer.begin(), buffer.end());
    if (jumps.empty() || jumps.back() != deck->GetKeyLockJump()) jumps.push_back(deck->GetKeyLockJump());
  }
  EXPECT_GE(jumps.size(), 20u);
  EXPECT_EQ(orvel_test::bitsHash(out.data(), out.size()), 0x6523296190e2cecdull);
  // Near the end of the track, where the later lags run out of frames and count nothing.
  deck->SetPositionAsync(8 * 44100 - 12000);
  out.clear();
  for (int i = 0; i < 12; ++i) {
    const std::vector<float> buffer = render(1024);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  EXPECT_EQ(orvel_test::bitsHash(out.data(), out.size()), 0x5a997d4a67c6a787ull);
}

// A track handed over as a stream reports play, pause and seek events; the ones raised on the audio thread
// (auto-play starting the deck, seeks applied there) go through a queue path that never allocates. Many
// more seeks than the queue's starting room must neither stop the deck nor lose its position.
TEST_F(DeckTest, AudioThreadPlayEventsOfAStreamTrack) {
  const std::string path = patternTrack(10 * 44100);
  std::istringstream stream(orvel_test::readFile(path));
  ZRCodecBase::OpenStruct r;
  r.path = ZRString(path);
  r.stream = &stream;
  r.playAfterLoad = true;
  ASSERT_TRUE(deck->OpenFileName(&r, nullptr));
  // The open event may already be replaced by a later one: wait for the deck's own ready flag.
  const std::vector<int> events =
      collectEvents([this](const std::vector<int>& v) { return contains(v, 4) || deck->isTrackReady(); });
  ASSERT_FALSE(contains(events, 4));
  ASSERT_TRUE(deck->isTrackReady());
  ASSERT_FALSE(deck->IsPlaying());
  std::thread audio([&] {
    render(44100);  // auto-play starts after 0.65 s of output, on this thread
    EXPECT_TRUE(deck->IsPlaying());
    for (int i = 0; i < 600; ++i) {
      deck->SetPositionAsync(44100.0 * (1 + i % 8));
      render(64);
    }
  });
  audio.join();
  EXPECT_TRUE(deck->IsPlaying());
  EXPECT_DOUBLE_EQ(deck->GetPlayPosition(), 44100.0 * (1 + 599 % 8) + 64);
  deck->PlayPause(0);
  // The deck may still be decoding from the stream, which it does not own: close it while the stream lives.
  deck.reset();
}

}  // namespace
