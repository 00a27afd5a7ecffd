// The skin's video nodes fed by the video output, through the render canvases' own frame functions: each
// deck's "deck_video" preview shows that deck's picture at its position (also after a seek), and
// "video_preview" shows the composed output the right way up, following the video crossfader. A skin
// frame hands the pictures over before it draws, so the nodes show what the output frame just made.

#include <gtest/gtest.h>

#include <cmath>

#include "control_test_support.h"
#include "opengl_directx/zr_render_client.h"
#include "opengl_directx/zr_video_frame_functions.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "support/display_required.h"
#include "video_mixing/zr_video_output.h"
#include "video_mixing/zr_video_source_renderer.h"
#include "video_test_media.h"

namespace orvel_test {
namespace {

// The skin: deck A's preview, deck B's preview, then the output's preview below both, each 64 x 48.
constexpr int kNode = 64, kNodeHeight = 48;
constexpr int kOutputWidth = 192, kOutputHeight = 108;

FakeDeck* g_decks[2] = {nullptr, nullptr};
const ZRVideoOutputEngine kEngine{[](int index) -> ZRAudioSignalSource* { return g_decks[index]; }};

class SkinClient : public ZRRenderClient {
 public:
  explicit SkinClient(ZRNodeManager* manager) : manager_(manager) {}
  bool testIfRenderingSystemNeedsToExit(void*, void*) override { return false; }
  void runGuiTick(float) override {}
  ZRNodeManager* getRenderNodeManager() override { return manager_; }
  void releaseRenderResources() override {}

 private:
  ZRNodeManager* manager_;
};

class SkinVideoNodes : public ControlTest {
 public:
  void SetUp() override {
    ControlTest::SetUp();
    if (!ensureGLContext()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
    const std::string why = makeNumberedVideo(dir.file("clip.mp4"));
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(makeSecondsCdg(dir.file("Song.cdg")));
    loadSkin(
        "<video action=\"deck_video\" deck=\"0\" posx=\"0\" posy=\"0\" width=\"64\" height=\"48\"/>"
        "<video action=\"deck_video\" deck=\"1\" posx=\"64\" posy=\"0\" width=\"64\" height=\"48\"/>"
        "<video action=\"video_preview\" posx=\"0\" posy=\"48\" width=\"64\" height=\"48\"/>",
        SkinPicture(128, 96), 128, 96);
    g_decks[0] = &deckA;
    g_decks[1] = &deckB;
    installVideoOutputEngine(&kEngine);
    installVideoOutput();
    SetVideoFader(0);
  }
  void TearDown() override {
    if (getVideoOutputHooks() != nullptr) {
      ReleaseVideoOutput();
      installVideoOutputHooks(nullptr);
    }
    installVideoOutputEngine(nullptr);
    g_decks[0] = g_decks[1] = nullptr;
    SetVideoFader(0.5);
    ControlTest::TearDown();
  }

  // One turn of the render thread: the output canvas's frame, then the skin canvas's; the skin's pixels.
  void turn() {
    RenderTarget output(kOutputWidth, kOutputHeight);
    output.begin();
    RenderInitial(1.0 / 60, 1);
    RenderMain(1.0 / 60, ZRRenderModeVideoOutput, kOutputWidth, kOutputHeight, 1, &client);
    output.end();
    ASSERT_TRUE(needGL());
    target->begin(0, 0, 0, 1);
    RenderMain(1.0 / 60, ZRRenderModeSkin, skinWidth, skinHeight, 1, &client);
    target->end();
    pixels = target->read();
  }
  // The pixels of the node whose top left corner is (x0, y0), R, G, B, A rows top first.
  std::vector<uint8_t> nodePixels(int x0, int y0) const {
    std::vector<uint8_t> out;
    for (int y = y0; y < y0 + kNodeHeight; ++y) {
      const auto row = pixels.begin() + (static_cast<long>(y) * skinWidth + x0) * 4;
      out.insert(out.end(), row, row + kNode * 4);
    }
    return out;
  }
  int frameShownAt(int x0, int y0) const { return frameIndexIn(nodePixels(x0, y0), kNode, kNodeHeight); }
  int cdgSecondShownAt(int x, int y) const {
    const Rgb c = at(x, y);
    return cdgSecondOf(c[0], c[1], c[2]);
  }

  // Both decks play: deck A's video at 2 s (frame 10), deck B's CDG at 3.5 s (second 3).
  void playBothDecks() {
    deckA.length.store(kVideoSeconds * 44100);
    deckB.length.store(kCdgSeconds * 44100);
    deckA.setSeconds(2.0);
    deckB.setSeconds(3.5);
    ASSERT_TRUE(openPictures(decoderA, dir.file("clip.mp4"), false));
    ASSERT_TRUE(openPictures(decoderB, dir.file("Song.cdg"), true));
    ASSERT_TRUE(pumpUntil([&] { turn(); }, [&] { return shownAt(0, 2.0, 1e-3) && shownAt(1, 3.5, 0.05); }));
  }
  static bool shownAt(int deck, double seconds, double tolerance) {
    ZRVideoSourceRenderer* source = getVideoSourceRenderer(deck);
    return source != nullptr && std::fabs(source->getLastShownTime() - seconds) < tolerance;
  }

  SkinClient client{nullptr};
  FakeDeck deckA, deckB;
  ZRDecoderVideo decoderA{0};
  ZRDecoderVideo decoderB{1};
};

// The output's render targets are made at the skin's UI scale, and made again when it changes.
TEST_F(SkinVideoNodes, TheOutputsRenderTargetsFollowTheSkinsScale) {
  client = SkinClient(manager.get());
  playBothDecks();
  turn();
  ASSERT_TRUE(getMainVideoRenderTexture());
  EXPECT_FLOAT_EQ(getMainVideoRenderTexture()->getScale(), 1.0f);
  for (const float scale : {2.0f, 1.0f}) {
    {
      ZRNodeManager::TreeLock lock(*manager);
      manager->setScale(scale);
    }
    turn();  // the skin frame takes the new scale
    turn();  // the output frame makes its targets at it
    ASSERT_TRUE(getMainVideoRenderTexture());
    EXPECT_FLOAT_EQ(getMainVideoRenderTexture()->getScale(), scale);
    EXPECT_EQ(getMainVideoRenderTexture()->getWidth(), kOutputWidth);
  }
}

TEST_F(SkinVideoNodes, EachDecksPreviewShowsItsPictureAndTheOutputPreviewTheMix) {
  client = SkinClient(manager.get());
  // Before any picture the nodes draw nothing over the black skin.
  turn();
  EXPECT_EQ(at(32, 12), kBlack);
  EXPECT_EQ(at(96, 24), kBlack);
  EXPECT_EQ(at(32, 60), kBlack);

  playBothDecks();
  turn();
  EXPECT_EQ(frameShownAt(0, 0), 10) << "deck A's preview";
  EXPECT_EQ(cdgSecondShownAt(96, 24), 3) << "deck B's preview";
  // The output with the crossfader on deck A: the video, upright (upside down, the grey lower half would
  // be read as the bars, all set).
  EXPECT_EQ(frameShownAt(0, 48), 10) << "the output's preview";

  // The crossfader on deck B: the output's preview shows the CDG; the decks' previews do not change.
  SetVideoFader(1);
  turn();
  EXPECT_EQ(cdgSecondShownAt(32, 48 + 24), 3) << "the output's preview";
  EXPECT_EQ(frameShownAt(0, 0), 10);

  // A seek on each deck: each preview follows its own deck.
  deckA.setSeconds(6.4);  // frame 32
  deckB.setSeconds(7.5);
  ASSERT_TRUE(pumpUntil([&] { turn(); }, [&] { return shownAt(0, 6.4, 1e-3) && shownAt(1, 7.5, 0.05); }));
  turn();
  EXPECT_EQ(frameShownAt(0, 0), 32) << "deck A's preview after the seek";
  EXPECT_EQ(cdgSecondShownAt(96, 24), 7) << "deck B's preview after the seek";
  EXPECT_EQ(cdgSecondShownAt(32, 48 + 24), 7) << "the output's preview after the seek";
}

TEST_F(SkinVideoNodes, HiddenOrMissingNodesTakeNothingAndShowNothing) {
  client = SkinClient(manager.get());
  playBothDecks();
  // A skin without the previews: the pictures go nowhere, nothing breaks.
  loadSkin("<video action=\"deck_video\" deck=\"1\" posx=\"64\" posy=\"0\" width=\"64\" height=\"48\"/>",
           SkinPicture(128, 96), 128, 96);
  turn();
  EXPECT_EQ(cdgSecondShownAt(96, 24), 3) << "deck B's preview";
  EXPECT_EQ(at(32, 12), kBlack) << "deck A's preview is not in this skin";
  EXPECT_EQ(at(32, 60), kBlack) << "nor is the output's";
  // Without a skin at all the output still composes.
  client = SkinClient(nullptr);
  turn();
  EXPECT_TRUE(getMainVideoRenderTexture());
}

}  // namespace
}  // namespace orvel_test
