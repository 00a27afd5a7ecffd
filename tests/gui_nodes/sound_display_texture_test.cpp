// The deck waveform's texture kept as a ring: a display that played on frame after frame (and was zoomed,
// sped up, given a cue and a loop, fed new values, another track) shows on screen exactly what a display
// made fresh for the same moment shows, while playing on uploads only the columns that came into view.
// Drawn with the OpenGL engine (Mesa's software renderer under Xvfb); skipped without a display.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/action_vocabulary.h"
#include "common/zr_parameter_list.h"
#include "gl_test_context.h"
#include "gui_nodes/zr_node_sound_display.h"
#include "support/display_required.h"

namespace {

class Deck : public ZRDeckDisplaySource {
 public:
  Deck(int seed, int points) : full(points), low(points), high(points) {
    for (int i = 0; i < points; ++i) {
      const double beat = std::fmod(i + seed * 53, 220.5) / 220.5;
      full[i] = static_cast<float>(0.2 + 0.7 * std::exp(-4 * beat) + 0.1 * std::sin(i * 0.37 + seed));
      low[i] = static_cast<float>(0.6 * std::exp(-6 * beat));
      high[i] = static_cast<float>(0.15 + 0.1 * std::sin(i * 1.7 + seed));
    }
    frame.full = full.data();
    frame.low = low.data();
    frame.high = high.data();
    frame.points = points;
    frame.length = points * 100;
    frame.position = 10000 * 100;
  }
  void beginRead(ZRDeckDisplayFrame& f) override { f = frame; }
  void endRead() override {}

  std::vector<float> full, low, high;
  ZRDeckDisplayFrame frame;
};

constexpr int kX = 6, kY = 9, kWidth = 300, kHeight = 52;

std::unique_ptr<ZRNodeSoundDisplay> makeDisplay(ZRDeckDisplaySource& deck, int zoom, bool upright) {
  auto node = std::make_unique<ZRNodeSoundDisplay>(nullptr, nullptr, 1.0f, GetActionIndex("sd_deck"), 0, -1);
  ZRParameterList a;
  a.setInt("posx", kX);
  a.setInt("posy", kY);
  a.setInt("width", upright ? kHeight : kWidth);
  a.setInt("height", upright ? kWidth : kHeight);
  a.setStr("datacolor", "#6080a0");
  a.setStr("cuecolor", "#ff2020");
  a.setStr("loopcolor", "#20ff20");
  a.setStr("cursorcolor", "#ffffff");
  node->refreshCoordinates(&a);
  node->setDisplaySource(&deck);
  node->setZoom(zoom);
  return node;
}

std::vector<uint8_t> drawn(orvel_test::RenderTarget& target, ZRNodeSoundDisplay& node) {
  target.begin(0.1f, 0.1f, 0.15f, 1);
  node.render(1.0 / 30, kX, kY);
  target.end();
  return target.read();
}

TEST(SoundDisplayTexture, AScrolledTextureShowsWhatAFreshDisplayShows) {
  if (!orvel_test::ensureGLContext()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  for (const bool upright : {false, true}) {
    Deck deck(1, 30000), other(2, 30000);
    ZRDeckDisplaySource* shown = &deck;
    int zoom = 3;
    orvel_test::RenderTarget target(upright ? 80 : 320, upright ? 320 : 80);
    std::unique_ptr<ZRNodeSoundDisplay> playing = makeDisplay(deck, zoom, upright);
    bool moved = false;
    long long mostUploaded = 0;
    auto compare = [&](const std::string& what) {
      const std::vector<uint8_t> kept = drawn(target, *playing);
      std::unique_ptr<ZRNodeSoundDisplay> fresh = makeDisplay(*shown, zoom, upright);
      const std::vector<uint8_t> whole = drawn(target, *fresh);
      size_t differing = 0;
      for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != whole[i] ? 1 : 0;
      EXPECT_EQ(differing, 0u) << what << (upright ? " (upright)" : "");
      // The waveform shows: most columns differ from the background somewhere.
      size_t inked = 0;
      for (size_t i = 0; i + 3 < kept.size(); i += 4)
        inked += kept[i] != kept[0] || kept[i + 2] != kept[2] ? 1 : 0;
      EXPECT_GT(inked, static_cast<size_t>(kWidth * 4)) << what;
    };
    compare("the first frame");
    // Playing on: 15 display points a frame.
    for (int i = 0; i < 10; ++i) {
      deck.frame.position += 1500;
      compare("playing, frame " + std::to_string(i));
      moved = moved || playing->getTextureRing().offset() != 0;
      mostUploaded = std::max(mostUploaded, playing->getTextureRing().uploadedPixels());
    }
    EXPECT_TRUE(moved) << "the texture never moved as a ring" << (upright ? " (upright)" : "");
    // A few columns come into view each frame, the cursor's columns change: far from the whole picture.
    EXPECT_LT(mostUploaded, kWidth * kHeight / 4) << (upright ? " (upright)" : "");
    const struct Step {
      const char* what;
      std::function<void()> change;
    } steps[] = {
        {"a cue in view", [&] { deck.frame.cue = deck.frame.position + 3000; }},
        {"played on with the cue", [&] { deck.frame.position += 1500; }},
        {"a loop in view",
         [&] {
           deck.frame.looping = true;
           deck.frame.loopIn = deck.frame.position - 2000;
           deck.frame.loopOut = deck.frame.position + 4000;
         }},
        {"played on in the loop", [&] { deck.frame.position += 1500; }},
        {"a value in view filled in", [&] { deck.low[deck.frame.position / 100 + 40] = 0.99f; }},
        {"zoomed in",
         [&] {
           zoom = 1;
           playing->setZoom(1);
         }},
        {"played on zoomed in", [&] { deck.frame.position += 1500; }},
        {"faster", [&] { deck.frame.speed = 1.5; }},
        {"played on faster", [&] { deck.frame.position += 2250; }},
        {"scratched back", [&] { deck.frame.position -= 700; }},
        {"another track",
         [&] {
           other.frame.position = 12000 * 100;
           shown = &other;
           playing->setDisplaySource(&other);
         }},
        {"played on in the other track", [&] { other.frame.position += 1500; }},
    };
    for (const Step& step : steps) {
      step.change();
      compare(step.what);
    }
  }
}

}  // namespace
