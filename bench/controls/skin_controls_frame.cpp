// One frame of the shipped skin (its 1280 x 720 image set) drawn by the real skin controls, after a GUI tick
// that writes every label's caption and every slider's position, as the tick does 60 times a second. The
// frame is drawn as the render loop draws it: recorded, compared with the frame shown before, and only
// what changed drawn again (opengl_directx/zr_skin_redraw.h):
// - steady: the tick writes what is already shown (a paused deck): nothing is drawn or presented;
// - every caption new: every label gets a new text each frame (the worst case: every caption measured and
//   drawn into its texture again, and the labels' places drawn again);
// - whole: everything drawn again, as after an expose or a resize (the reference the two are read
//   against; the running window draws it only then).
// Each is measured after one warm-up frame (the opening frame, which makes every texture, is not timed).
// The GL parts need a display (Mesa's software renderer under Xvfb; a GPU is far faster). Counters as the
// drawing benchmarks: ms per frame (wall), its share of a 16.7 ms frame, and against copying the frame's
// bytes; also the process's CPU time per frame (every thread: the software renderer rasterises on threads
// of its own, so on a loaded machine this moves less than the wall time), the damage rectangles and the
// share of frames presented.

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../drawing/frame_budget.h"
#include "gl_test_context.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_text.h"
#include "opengl_directx/zr_skin_redraw.h"
#include "platform/large_allocations.h"
#include "shipped_skin.h"

namespace {

// As the program does first thing: without it, some runs map and unmap the software renderer's buffers
// every frame and measure several times slower.
[[maybe_unused]] const bool allocationsSettled = settleLargeAllocations();

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_SkinControlsFrame(benchmark::State& state) {
  if (!orvel_test::ensureGLContext()) {
    state.SkipWithError("no display for OpenGL");
    return;
  }
  enum Case { steady, captionsNew, whole };
  const Case which = static_cast<Case>(state.range(0));
  const bool captionsChange = which == captionsNew;
  BenchShippedSkin skin;
  if (!skin.load()) {
    state.SkipWithError("the shipped skin did not load");
    return;
  }
  const std::vector<ZRNodeText*> labels = skin.all<ZRNodeText>();
  const std::vector<ZRNodeSliderKnob*> sliders = skin.all<ZRNodeSliderKnob>();
  orvel_test::RenderTarget target(skin.width, skin.height);
  const double reference = orvel_bench::referenceCopySeconds(size_t(skin.width) * size_t(skin.height) * 4);
  const ZRString shown("00:41.2");
  ZRSkinRedraw redraw;
  long presented = 0, rectangles = 0;
  auto drawFrame = [&](const ZRString& caption, bool windowDamaged) {
    target.begin();
    const auto start = orvel_bench::Clock::now();
    for (ZRNodeText* label : labels) label->setCaption(caption);
    for (ZRNodeSliderKnob* slider : sliders) slider->SetPos(50, false);
    redraw.beginFrame();
    skin.manager->render(orvel_bench::kFrameSeconds, [&] {
      if (redraw.finishFrame(windowDamaged)) ++presented;
    });
    orvel_test::finishGL();
    const double seconds = orvel_bench::seconds(orvel_bench::Clock::now() - start);
    target.end();
    rectangles += redraw.lastPass().rectangles;
    return seconds;
  };
  // The first frame makes every texture: it is the window's opening, not a frame the running window draws.
  drawFrame(shown, true);
  presented = rectangles = 0;
  double total = 0;
  long frame = 0;
  const double cpu0 = processCpuSeconds();
  for (auto _ : state) {
    total += drawFrame(captionsChange ? ZRString(std::to_string(frame).c_str()) : shown, which == whole);
    ++frame;
  }
  const double cpu = processCpuSeconds() - cpu0;
  redraw.release();
  orvel_bench::report(state, total, reference);
  const double frames = static_cast<double>(std::max(1L, frame));
  state.counters["cpu_ms"] = cpu * 1e3 / frames;
  state.counters["presented"] = static_cast<double>(presented) / frames;
  state.counters["rects"] = static_cast<double>(rectangles) / frames;
  static const char* const kNames[] = {"steady", "every caption new", "whole (expose)"};
  state.SetLabel(std::to_string(labels.size()) + " labels, " + std::to_string(sliders.size()) + " sliders; " +
                 kNames[which]);
}

}  // namespace

BENCHMARK(BM_SkinControlsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
