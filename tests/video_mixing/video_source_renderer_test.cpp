#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "common/zr_texture.h"
#include "gl_test_context.h"
#include "support/log_capture.h"
#include "support/proc_cpu.h"
#include "support/test_support.h"
#include "video_cdg_media.h"
#include "video_mixing/zr_video_source_renderer.h"
#include "video_test_media.h"

namespace {

using namespace orvel_test;

class VideoSource : public VideoMediaTest {
 protected:
  // Pumps the render thread's side until the shown frame is the one nearest seconds.
  static bool showsFrameAt(ZRVideoSourceRenderer& source, double frameTime) {
    return pumpUntil([&] { source.RenderToTexture(nullptr, nullptr); },
                     [&] { return std::fabs(source.getLastShownTime() - frameTime) < 1e-3; });
  }
};

struct Step {
  const char* what;
  double seconds;  // the deck's position
  int frame;       // the video frame nearest to it
};

TEST_F(VideoSource, VideoFrameFollowsTheDeckThroughPlayJumpsAndLoops) {
  FakeDeck deck;
  deck.length.store(kVideoSeconds * 44100);
  ZRDecoderVideo decoder(0);
  ZRVideoSourceRenderer source(0, 1, &deck, nullptr);
  EXPECT_EQ(source.GetVideoWidth(), -1);
  ASSERT_TRUE(openPictures(decoder, video_, false));
  source.RenderToTexture(nullptr, nullptr);  // acknowledges the open
  EXPECT_EQ(source.GetPlaying(), 1);
  EXPECT_EQ(decoder.getState(), 0u);
  EXPECT_EQ(source.GetVideoWidth(), 64);

  const Step steps[] = {
      {"start", 0.0, 0},           {"playing", 0.2, 1},        {"playing", 0.41, 2},
      {"playing", 0.79, 4},        {"jump forward", 7.2, 36},  {"playing on", 7.61, 38},
      {"jump backwards", 2.0, 10}, {"near the end", 9.81, 49}, {"looped to the start", 0.6, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.what) + " at " + std::to_string(step.seconds));
    deck.setSeconds(step.seconds);
    ASSERT_TRUE(showsFrameAt(source, step.frame / static_cast<double>(kVideoFps)))
        << "shown " << source.getLastShownTime();
    ASSERT_TRUE(source.getTexture());
    EXPECT_EQ(frameIndexIn(readTexture(*source.getTexture()), 64, 48), step.frame);
  }

  // The close is acknowledged by the next render-thread call: the decoder does not wait out its bound.
  const auto started = std::chrono::steady_clock::now();
  auto closed = std::async(std::launch::async, [&] { decoder.close(); });
  ASSERT_TRUE(
      pumpUntil([&] { source.RenderToTexture(nullptr, nullptr); },
                [&] { return closed.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(ZRDecoderVideo::kRendererWaitMs));
  EXPECT_EQ(source.GetPlaying(), 0);
  EXPECT_EQ(source.GetVideoWidth(), -1);
}

TEST_F(VideoSource, CdgDecodesForwardAndRestartsOnlyAfterAnAnnouncedSeek) {
  FakeDeck deck;
  deck.length.store(kCdgSeconds * 44100);
  ZRDecoderVideo decoder(1);
  ZRVideoSourceRenderer source(1, 1, &deck, nullptr);
  ASSERT_TRUE(openPictures(decoder, cdg_, true));
  source.RenderToTexture(nullptr, nullptr);
  ASSERT_EQ(source.GetPlaying(), 1);

  auto secondShown = [&] {
    const std::vector<uint8_t> rgba = readTexture(*source.getTexture());
    const size_t centre = (static_cast<size_t>(108) * 300 + 150) * 4;
    return cdgSecondOf(rgba[centre], rgba[centre + 1], rgba[centre + 2]);
  };
  auto showsNear = [&](double seconds) {
    return pumpUntil([&] { source.RenderToTexture(nullptr, nullptr); },
                     [&] { return std::fabs(source.getLastShownTime() - seconds) < 0.05; });
  };

  deck.setSeconds(0.5);
  ASSERT_TRUE(showsNear(0.5));
  EXPECT_EQ(secondShown(), 0);
  // Forward: the graphics are read on from where they are.
  deck.setSeconds(3.5);
  ASSERT_TRUE(showsNear(3.5));
  EXPECT_EQ(secondShown(), 3);

  // Backwards without a seek announcement: the nearest frame decoded so far stays (CDG reads forward).
  deck.setSeconds(1.5);
  for (int i = 0; i < 20; ++i) {
    source.RenderToTexture(nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(source.getLastShownTime(), 3.0);

  // The deck announces its seek: the graphics are read again from a second before the position.
  decoder.announceSeekToSample(static_cast<int>(1.5 * 44100), false);
  ASSERT_TRUE(showsNear(1.5));
  EXPECT_EQ(secondShown(), 1);
}

TEST_F(VideoSource, CdgTilesSentRightAfterAScreenClearAreShown) {
  // Blue pages: cleared at 1 s and at 3 s, each followed at once by ten red tiles in row 4 (columns
  // 1..10), among the empty packets a disc carries; the deck plays through in GUI ticks.
  constexpr int kRate = 300;
  std::vector<CdgPacket> packets(5 * kRate, cdgEmpty());
  packets[0] = cdgLoadColors(true, {{0, 0, 0}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15}});
  packets[1] = cdgMemoryPreset(3);
  std::array<unsigned char, 12> full{};
  full.fill(0x3f);
  for (int second : {1, 3}) {
    packets[second * kRate] = cdgMemoryPreset(3);
    for (int i = 0; i < 10; ++i) packets[second * kRate + 1 + i] = cdgTile(4, 1 + i, 0, 1, full);
  }
  const std::string path = dir_.file("Page.cdg");
  ASSERT_TRUE(writeCdg(path, packets));
  FakeDeck deck;
  deck.length.store(5 * 44100);
  ZRDecoderVideo decoder(1);
  ZRVideoSourceRenderer source(1, 1, &deck, nullptr);
  ASSERT_TRUE(openPictures(decoder, path, true));
  source.RenderToTexture(nullptr, nullptr);
  ASSERT_EQ(source.GetPlaying(), 1);
  const auto redTiles = [&] {
    const std::vector<uint8_t> rgba = readTexture(*source.getTexture());
    int red = 0;
    for (int i = 0; i < 10; ++i) {
      const size_t at = (static_cast<size_t>(4 * 12 + 6) * 300 + (1 + i) * 6 + 3) * 4;
      red += rgba[at] > 200 && rgba[at + 1] < 50 && rgba[at + 2] < 50 ? 1 : 0;
    }
    return red;
  };
  for (double at : {1.5, 2.0, 3.5}) {
    SCOPED_TRACE("deck at " + std::to_string(at));
    for (double t = at - 0.6; t <= at; t += 0.025) {
      deck.setSeconds(t);
      source.RenderToTexture(nullptr, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The frame nearest the deck's position: the page's last tile (nothing changes after it until the
    // next clear), not a frame the decoding passed on its way there, which holds only the tiles sent by
    // then.
    const double lastTile = (at < 3 ? 1 : 3) + 10.0 / kRate;
    ASSERT_TRUE(pumpUntil([&] { source.RenderToTexture(nullptr, nullptr); },
                          [&] { return std::fabs(source.getLastShownTime() - lastTile) < 1e-3; }))
        << "shown " << source.getLastShownTime();
    ASSERT_TRUE(source.getTexture());
    EXPECT_EQ(redTiles(), 10) << "shown " << source.getLastShownTime();
  }
}

// A loaded, stopped deck costs its decoding thread no wake-ups once the frames around the position are
// decoded; the picture still follows the deck when it moves (forward, or back after an announced seek).
TEST_F(VideoSource, TheDecodingThreadRestsWhileTheDeckStandsStillAndWakesWhenItMoves) {
  struct Case {
    const char* what;
    bool cdg;
    double stopAt, movedTo;  // seconds of the deck
    bool announce;           // the move comes with the deck's seek announcement
    double shownAfter;       // the frame time then shown
  } cases[] = {
      {"video, jump forward", false, 2.0, 7.2, false, 7.2},
      {"video, jump back", false, 7.2, 2.0, false, 2.0},
      {"CDG, forward", true, 1.0, 3.5, false, 3.5},
      {"CDG, seek back", true, 3.5, 1.5, true, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDeck deck;
    deck.length.store((c.cdg ? kCdgSeconds : kVideoSeconds) * 44100);
    ZRDecoderVideo decoder(c.cdg ? 1 : 0);
    ZRVideoSourceRenderer source(c.cdg ? 1 : 0, 1, &deck, nullptr);
    ASSERT_TRUE(openPictures(decoder, c.cdg ? cdg_ : video_, c.cdg));
    deck.setSeconds(c.stopAt);
    const auto showsNear = [&](double seconds) {
      return pumpUntil([&] { source.RenderToTexture(nullptr, nullptr); },
                       [&] { return std::fabs(source.getLastShownTime() - seconds) < 0.11; });
    };
    ASSERT_TRUE(showsNear(c.stopAt)) << "shown " << source.getLastShownTime();
    // The render thread goes on looking every frame, as the output does.
    std::atomic<bool> stop{false};
    std::thread frames([&] {
      while (!stop.load()) {
        source.RenderToTexture(nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
    });
    const bool rested = ownThreadsNamedRest("videoSourceRenderer", std::chrono::milliseconds(500),
                                            std::chrono::milliseconds(4000));
    stop.store(true);
    frames.join();
    EXPECT_TRUE(rested) << "the decoding thread wakes although the deck stands still";
    deck.setSeconds(c.movedTo);
    if (c.announce) decoder.announceSeekToSample(static_cast<int>(c.movedTo * 44100), false);
    EXPECT_TRUE(showsNear(c.shownAfter)) << "shown " << source.getLastShownTime();
  }
}

TEST_F(VideoSource, DecoderOutlivingItsRendererNeitherCallsBackNorWaits) {
  FakeDeck deck;
  ZRDecoderVideo decoder(0);
  {
    ZRVideoSourceRenderer source(0, 1, &deck, nullptr);
    ASSERT_TRUE(openPictures(decoder, cdg_, true));
    source.RenderToTexture(nullptr, nullptr);
    ASSERT_EQ(source.GetPlaying(), 1);
  }
  // The renderer is gone: a seek announcement reaches nothing of it, and the close waits for no
  // acknowledgement.
  decoder.announceSeekToSample(44100, false);
  const auto started = std::chrono::steady_clock::now();
  decoder.close();
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(ZRDecoderVideo::kRendererWaitMs / 2));
}

TEST_F(VideoSource, WithoutDecoderTheSourceSaysSoAndShowsNothing) {
  LogCapture log;
  FakeDeck deck;
  ZRVideoSourceRenderer source(120, 1, &deck, nullptr);
  EXPECT_EQ(log.count("ZRVideoSourceRenderer -- ERROR -- can not get codec object"), 1) << log.joined();
  source.RenderToTexture(nullptr, nullptr);
  EXPECT_EQ(source.GetVideoWidth(), -1);
  EXPECT_FALSE(source.getTexture());
}

}  // namespace

// The ring is bounded by bytes: a 1080-line picture no longer takes 128 frames (1 GB a deck), a 4K one
// only what the look-ahead needs at its rate, a small picture keeps the whole ring.
TEST(VideoSourceRing, BoundedByBytesYetHoldingTheLookAhead) {
  struct Case {
    int width, height;
    double fps;
    int slots;
  } cases[] = {
      {1920, 1080, 30.0, 32},  // 256 MiB / 8.3 MB
      {1920, 1080, 60.0, 62},  // the look-ahead and half a second behind at 60 frames a second
      {3840, 2160, 25.0, 27}, {640, 360, 30.0, 128},  // small frames: the whole ring
      {300, 300, 0.0, 128},                           // no rate known (CDG): taken as 30
  };
  for (const Case& c : cases) {
    const int slots = ZRVideoSourceRenderer::ringSlotsFor(c.width, c.height, c.fps,
                                                          ZRVideoSourceRenderer::kLookAheadSeconds, 128);
    EXPECT_EQ(slots, c.slots) << c.width << "x" << c.height << "@" << c.fps;
    const double bytes = static_cast<double>(c.width) * c.height * 4 * slots;
    const double needed = (ZRVideoSourceRenderer::kLookAheadSeconds + 0.5) * (c.fps > 0 ? c.fps : 30.0) + 2;
    EXPECT_TRUE(bytes <= ZRVideoSourceRenderer::kRingByteBudget || slots <= needed + 1) << c.width;
  }
}
