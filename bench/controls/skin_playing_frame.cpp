// A frame of the shipped skin (its 1280 x 720 image set) with both decks playing, drawn by the real skin
// controls as the render loop draws it into a window that presents only the changed parts (recorded, only
// what changed drawn again, nothing hidden under a later opaque picture drawn): both deck waveforms scroll
// on by a frame's worth of a playing track and both platters turn on by a frame's angle at 33 1/3 rpm, at
// the skin's 30 frames a second. This is the drawing part of two songs playing
// (bench/app/two_songs_playing.cpp measures the whole program) without the engine, the decoder or the X
// server: the figure the software renderer's cost per pixel shows in. Counters: ms per frame (wall), the
// process's CPU per frame (the software renderer's threads included) and its share of one core at 30
// frames a second, the pixels of the damage rectangles and the pixels the replayed draws cover, each per
// frame, and the pixels a window that moves parts of its picture has the X server move (the scrolling
// waveforms: the server's work, outside the process, not done here); the reference is the same frames
// drawn whole (as after an expose), measured in the same run.
// The GL parts need a display (Mesa's software renderer under Xvfb):
//   xvfb-run -a build/bench/bench_skin_playing_frame

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../drawing/frame_budget.h"
#include "gl_test_context.h"
#include "gui_nodes/zr_node_jog_wheel.h"
#include "gui_nodes/zr_node_sound_display.h"
#include "opengl_directx/zr_skin_redraw.h"
#include "platform/large_allocations.h"
#include "shipped_skin.h"

namespace {

constexpr double kSkinFramesPerSecond = 30;
constexpr double kDegreesPerSecond = 360.0 * (100.0 / 3.0) / 60.0;

// As the program does first thing: without it, some runs map and unmap the software renderer's buffers
// every frame and measure several times slower.
[[maybe_unused]] const bool allocationsSettled = settleLargeAllocations();

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A playing deck's display data: a track of beats whose three bands rise and fall, read at a position the
// benchmark moves on.
class PlayingDeck : public ZRDeckDisplaySource {
 public:
  explicit PlayingDeck(int seed) : full(kPoints), low(kPoints), high(kPoints) {
    for (int i = 0; i < kPoints; ++i) {
      const double beat = std::fmod(i + seed * 97, 220.5) / 220.5;  // 120 beats a minute
      full[i] = static_cast<float>(0.2 + 0.7 * std::exp(-4 * beat) + 0.1 * std::sin(i * 0.37 + seed));
      low[i] = static_cast<float>(0.6 * std::exp(-6 * beat));
      high[i] = static_cast<float>(0.15 + 0.1 * std::sin(i * 1.7 + seed));
    }
  }
  void beginRead(ZRDeckDisplayFrame& f) override {
    f.full = full.data();
    f.low = low.data();
    f.high = high.data();
    f.points = kPoints;
    f.length = kPoints * 100;
    f.position = position;
  }
  void endRead() override {}

  static constexpr int kPoints = 200 * 441;  // 200 s of display data
  std::vector<float> full, low, high;
  int position = 60 * 44100;
};

struct PlayingSkin : BenchShippedSkin {
  std::vector<ZRNodeSoundDisplay*> displays;
  std::vector<ZRNodeJogWheel*> wheels;

  bool load() {
    if (!BenchShippedSkin::load()) return false;
    displays = all<ZRNodeSoundDisplay>();
    wheels = all<ZRNodeJogWheel>();
    return !displays.empty() && !wheels.empty();
  }
  ~PlayingSkin() {
    for (ZRNodeSoundDisplay* display : displays) display->setDisplaySource(nullptr);
  }
};

void BM_SkinPlayingFrame(benchmark::State& state) {
  if (!orvel_test::ensureGLContext()) {
    state.SkipWithError("no display for OpenGL");
    return;
  }
  const bool whole = state.range(0) != 0;
  PlayingSkin skin;
  if (!skin.load()) {
    state.SkipWithError("the shipped skin did not load with its decks");
    return;
  }
  std::vector<std::unique_ptr<PlayingDeck>> decks;
  for (size_t i = 0; i < skin.displays.size(); ++i) {
    decks.push_back(std::make_unique<PlayingDeck>(static_cast<int>(i)));
    skin.displays[i]->setDisplaySource(decks.back().get());
  }
  orvel_test::RenderTarget target(skin.width, skin.height);
  ZRSkinRedraw redraw;
  const double dt = 1 / kSkinFramesPerSecond;
  double damaged = 0, covered = 0, moved = 0;
  long frame = 0;
  auto drawFrame = [&](bool windowDamaged) {
    target.begin();
    const auto start = orvel_bench::Clock::now();
    for (auto& deck : decks) deck->position += static_cast<int>(44100 * dt);
    for (size_t i = 0; i < skin.wheels.size(); ++i)
      skin.wheels[i]->angle.store(std::fmod(frame * dt * kDegreesPerSecond + 90.0 * i, 360.0));
    redraw.beginFrame();
    skin.manager->render(dt, [&] { redraw.finishFrame(windowDamaged, true, true); });
    orvel_test::finishGL();
    const double seconds = orvel_bench::seconds(orvel_bench::Clock::now() - start);
    target.end();
    const ZRSkinFrameReport report = redraw.lastPass();
    damaged += static_cast<double>(report.damagedPixels);
    covered += static_cast<double>(report.drawnPixels);
    moved += static_cast<double>(report.movedPixels);
    ++frame;
    return seconds;
  };
  // The opening frame makes every texture; the next one is the first of a playing deck.
  drawFrame(true);
  drawFrame(whole);
  damaged = covered = moved = 0;
  double total = 0;
  long frames = 0;
  const double cpu0 = processCpuSeconds();
  for (auto _ : state) {
    total += drawFrame(whole);
    ++frames;
  }
  const double cpu = processCpuSeconds() - cpu0;
  redraw.release();
  const double n = static_cast<double>(std::max(1L, frames));
  state.counters["ms"] = total * 1e3 / n;
  state.counters["cpu_ms"] = cpu * 1e3 / n;
  state.counters["core_share"] = cpu / n * kSkinFramesPerSecond;
  state.counters["damaged_px"] = damaged / n;
  state.counters["drawn_px"] = covered / n;
  state.counters["moved_px"] = moved / n;
  state.SetLabel(whole ? "whole every frame (reference)" : "two decks playing");
}

}  // namespace

BENCHMARK(BM_SkinPlayingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);
