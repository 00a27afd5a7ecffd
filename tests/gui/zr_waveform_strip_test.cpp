// The scrolling deck waveform drawn once and moved along: frame after frame (playing on, scratching back,
// a zoom change, a speed change, values the analysis fills in, a flashing colour, another track) the picture
// equals the one stroking every layer in turn on a cleared context draws, pixel for pixel, at whole and
// other scales, across and upright; and a deck playing on strokes only the columns that came into view.

#include "gui/zr_waveform_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/zr_waveform_drawing.h"

namespace {

struct Track {
  std::vector<float> full, low, high;
  explicit Track(int seed, int points = 20000) : full(points), low(points), high(points) {
    for (int i = 0; i < points; ++i) {
      const double beat = std::fmod(i + seed * 31, 220.5) / 220.5;
      full[i] = static_cast<float>(0.2 + 0.7 * std::exp(-4 * beat) + 0.1 * std::sin(i * 0.37 + seed));
      low[i] = static_cast<float>(0.6 * std::exp(-6 * beat));
      high[i] = static_cast<float>(0.15 + 0.1 * std::sin(i * 1.7 + seed));
      // Beat marks, some in runs (two marked columns in a row show as one).
      if (i % 441 == 0 || i % 883 == 1 || i % 883 == 2) full[i] = 55;
    }
  }
};

struct Display {
  int width, height;
  float scale;
};

// Each instance draws three layers (full, low and high bands of one track) into one display of the
// parameter's size, so a frame's picture is their overlay in index order.
class WaveformStrip : public ::testing::TestWithParam<Display> {
 protected:
  void SetUp() override {
    const Display& d = GetParam();
    for (int i = 0; i < 3; ++i) {
      resetWaveformPrivateData(&layers[i]);
      layers[i].width = d.width;
      layers[i].height = d.height;
      layers[i].vertical = d.width < d.height;
      // The cursor sits a third of the way along the long side. For example, 300 wide gives column
      // 100, and the upright 40 by 240 display gives 80.
      layers[i].cursorColumn = (layers[i].vertical ? d.height : d.width) / 3;
      layers[i].zoom = 3;
      layers[i].mode = 0;
    }
    layers[0].dataColor = {0.3f, 0.4f, 0.5f, 1};
    layers[1].dataColor = {0.5f, 0.6f, 0.8f, 0.8f};
    layers[2].dataColor = {0.9f, 0.9f, 1.0f, 0.6f};
    // Every run starts with track one, ten thousand points in, so the window has data on both
    // sides.
    show(track, 10000);
  }

  void show(Track& t, int position) {
    for (int i = 0; i < 3; ++i) {
      // Layer 0 reads the full band, layer 1 the low band and layer 2 the high band. All three
      // take their length from the full band, which holds because a Track sizes its three arrays
      // alike.
      layers[i].data = i == 0 ? t.full.data() : (i == 1 ? t.low.data() : t.high.data());
      layers[i].length = static_cast<int>(t.full.size());
      layers[i].position = position;
    }
  }

  // One frame: the strip's picture against every layer stroked whole on a cleared context.
  void frame(const std::string& what, int maxStroked = -1) {
    const Display& d = GetParam();
    // The copies are taken before layout changes the layers, so the reference draw starts from the
    // same state the strip started from this frame.
    ZRWaveformPrivateData fresh[3] = {layers[0], layers[1], layers[2]};
    const std::vector<float>* shown[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
      // A layer switched off keeps a null column pointer, so the strip leaves it out, just as the
      // reference loop below does.
      if (!drawn[i]) continue;
      layoutWaveformColumns(&layers[i], columns[i]);
      shown[i] = &columns[i];
    }
    // The shift is how many columns the picture moved since the last frame. On the first frame
    // previous is still 0, so the whole drawnColumn counts as a move.
    const long long shift = layers[0].drawnColumn - previous;
    previous = layers[0].drawnColumn;
    // The kept context is made once and reused, so each frame is drawn over the last picture moved
    // by the shift rather than on a blank one.
    if (!kept) kept = std::make_unique<ZRDrawContext>(d.width, d.height, d.scale);
    drawer.draw(*kept, layers, shown, shift);

    // The reference is rebuilt from nothing every frame: a cleared context with each shown layer
    // stroked whole, in the same layer order.
    ZRDrawContext whole(d.width, d.height, d.scale);
    whole.clear();
    for (int i = 0; i < 3; ++i) {
      if (drawn[i]) updateWaveformDisplay(&whole, &fresh[i]);
    }
    const uint8_t* a = kept->getDataAlwaysInRGBA(false);
    const uint8_t* b = whole.getDataAlwaysInRGBA(false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    size_t differing = 0, first = 0;
    // Pixels are compared four RGBA bytes at a time. The post-increment test is true only for the
    // first mismatch, so first keeps that pixel's index while differing counts them all.
    for (size_t i = 0; i < whole.getBitmapSize(); i += 4) {
      if (std::memcmp(a + i, b + i, 4) != 0 && differing++ == 0) first = i / 4;
    }
    // The index is split into x and y by the bitmap's pixel width, which at scale 2 is twice the
    // display width.
    EXPECT_EQ(differing, 0u) << what << ": first at pixel " << first % whole.getPixelWidth() << ","
                             << first / whole.getPixelWidth();
    // Both paths must leave layer 0 with the same remembered last value, or the next frame would
    // start its strokes from a different point.
    EXPECT_EQ(fresh[0].previousValue, layers[0].previousValue) << what;
    // A negative limit, the default, skips the check of how many columns the strip stroked.
    if (maxStroked >= 0) {
      EXPECT_LE(drawer.strokedColumns(), maxStroked) << what;
    }
  }

  // Different seeds shift the beat envelope and the sine phases, so a change of track changes
  // every column.
  Track track{1}, other{2};
  ZRWaveformPrivateData layers[3];
  bool drawn[3] = {true, true, true};
  std::vector<float> columns[3];
  // The drawn column of layer 0 at the last frame, from which the next shift is taken.
  long long previous = 0;
  // Made lazily on the first frame, because the size comes from the test parameter.
  std::unique_ptr<ZRDrawContext> kept;
  ZRWaveformStrip drawer;
};

TEST_P(WaveformStrip, MovedColumnsComeOutAsDrawnWhole) {
  // The stroke limit only holds at whole scales. Of the sizes below, only the 1.5 one skips it.
  const bool whole = std::round(GetParam().scale) == GetParam().scale;
  frame("the first frame");
  // Playing on: about 15 display points a frame at 30 frames a second, 5 columns at zoom 3.
  for (int i = 0; i < 12; ++i) {
    // Positions run 10015, 10030 and on to 10180; each frame may stroke at most 12 columns.
    show(track, 10000 + 15 * (i + 1));
    frame("playing, frame " + std::to_string(i), whole ? 12 : -1);
  }
  // The steps run in order and each builds on the state the ones before left, for example "played
  // on zoomed in" still draws at zoom 1.
  const struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"scratched back", [&] { show(track, 9800); }},
      {"a small step back", [&] { show(track, 9790); }},
      {"further on than the window", [&] { show(track, 15000); }},
      {"zoomed in",
       [&] {
         // Zoom changes on all layers at once, so the columns no longer line up with the kept
         // picture.
         for (ZRWaveformPrivateData& l : layers) l.zoom = 1;
       }},
      {"played on zoomed in", [&] { show(track, 15016); }},
      {"a value in view filled in", [&] { track.low[15020] = 0.95f; }},
      {"a beat mark moved",
       [&] {
         // Two adjacent points get values other than 55, so the run of marks in view changes while
         // the position does not.
         track.full[15030] = 56;
         track.full[15031] = 57;
       }},
      {"faster",
       [&] {
         // Only the speed changes here; the next step is the first to move the position at that
         // speed.
         for (ZRWaveformPrivateData& l : layers) l.speed = 1.25;
       }},
      {"played on faster", [&] { show(track, 15040); }},
      {"the flashing colour",
       [&] {
         // Only layer 0's colour changes, so its columns must all be restroked although nothing
         // moved.
         layers[0].dataColor = {1, 0, 0, 1};
       }},
      {"played on flashing", [&] { show(track, 15052); }},
      {"a layer gone", [&] { drawn[2] = false; }},
      {"played on with two layers", [&] { show(track, 15070); }},
      {"another track", [&] { show(other, 15080); }},
      {"near the track's start", [&] { show(other, 40); }},
      {"played on at the start", [&] { show(other, 70); }},
      {"past the end", [&] { show(other, 19990); }},
      {"played on past the end", [&] { show(other, 20005); }},
      {"drawn from the bottom",
       [&] {
         for (ZRWaveformPrivateData& l : layers) l.mode = 1;
       }},
      {"played on from the bottom", [&] { show(other, 12000); }},
      {"and on", [&] { show(other, 12013); }},
  };
  // Each change is applied and then one frame is drawn and compared, with no stroke limit.
  for (const Step& step : steps) {
    step.change();
    frame(step.what);
  }
}

// The names come from orientation and ten times the scale, truncated: 300 by 52 at 1.5 becomes
// across_scale15. The six sizes give six distinct names.
INSTANTIATE_TEST_SUITE_P(Sizes, WaveformStrip,
                         ::testing::Values(Display{300, 52, 1}, Display{300, 52, 2}, Display{160, 40, 3},
                                           Display{40, 240, 1}, Display{40, 200, 2}, Display{300, 52, 1.5f}),
                         [](const ::testing::TestParamInfo<Display>& info) {
                           return std::string(info.param.width < info.param.height ? "upright" : "across") +
                                  "_scale" + std::to_string(static_cast<int>(info.param.scale * 10));
                         });

}  // namespace
