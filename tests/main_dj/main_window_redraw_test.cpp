// What the render thread draws again, read back from the real render thread of the main window under
// Xvfb: an unchanged frame is neither drawn nor presented; a change made by the GUI tick is drawn and
// presented in the same pass, and only the node that changed (with what lies under it, clipped to where
// it changed) is drawn again; a resize or an expose draws everything. Each case also reads the window's
// pixels back from the X server. The first table changes a recording node's picture, place and
// visibility; the second drives the system's own controls as the GUI tick does (a caption, a slider, a
// meter, a deck's waveform, a caption too wide for its label that scrolls), where only the pixels of the
// control concerned may change.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gui_nodes/zr_node_back_image.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_sound_display.h"
#include "gui_nodes/zr_node_text.h"
#include "gui_nodes/zr_node_vu_meter.h"
#include "main_window_rig.h"
#include "opengl_directx/zr_gl_canvases.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "support/display_required.h"

namespace {

using orvel_test::MainWindowRig;
using orvel_test::pumpUntil;
using orvel_test::ShortcutNode;

constexpr unsigned long kBlue = 0x0000FF, kGreen = 0x00FF00;

// A change the GUI tick makes on the render thread (as the tick writes control values), or the window.
enum class Change { pictureOfTheButton, buttonMoved, buttonHidden, windowResized, windowExposed };

struct RedrawCase {
  const char* name;
  Change change;
  bool whole;                  // everything drawn again
  int x, y;                    // a pixel that shows the change
  unsigned long colourBefore;  // ... before and after it
  unsigned long colourAfter;
};

const RedrawCase kCases[] = {
    // The button's picture comes from another place of the skin image (what a caption or a state does).
    {"picture", Change::pictureOfTheButton, false, 30, 30, kGreen, kBlue},
    {"move", Change::buttonMoved, false, 110, 30, kBlue, kGreen},
    {"hide", Change::buttonHidden, false, 30, 30, kGreen, kBlue},
    {"resize", Change::windowResized, true, 30, 30, kGreen, kGreen},
    {"expose", Change::windowExposed, true, 30, 30, kGreen, kGreen},
};

// Handed to the GUI tick: the change to make once, and the pass it was made in.
std::atomic<ShortcutNode*> tickButton{nullptr};
std::atomic<int> tickChange{-1};
std::atomic<const ZRSkinRedraw*> tickRedraw{nullptr};
std::atomic<uint64_t> changedInPass{0};

void changeInTick(float) {
  const int change = tickChange.exchange(-1);
  ShortcutNode* button = tickButton.load();
  if (change < 0 || button == nullptr) return;
  switch (static_cast<Change>(change)) {
    case Change::pictureOfTheButton:
      button->upy = 0;
      break;
    case Change::buttonMoved:
      button->x = 100;
      break;
    case Change::buttonHidden:
      button->shown = 0;
      break;
    default:
      break;
  }
  // The tick runs at the start of the skin pass that draws it.
  changedInPass.store(tickRedraw.load()->lastPass().pass + 1);
}

bool contains(const std::vector<const void*>& list, const void* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The window's render loop, watched: what each pass drew and presented.
class WatchedWindow {
 protected:
  // Opens the window (the small skin of recording nodes, or a skin of the test's own) and waits for its
  // first passes.
  void open(const orvel_test::RigSkin* skin) {
    rig = skin != nullptr ? std::make_unique<MainWindowRig>(*skin) : std::make_unique<MainWindowRig>();
    ASSERT_TRUE(rig->waitForSkinPasses(2, 10000)) << "the render thread draws no skin";
    redraw = &rig->frame().getRenderWindow()->getSkinCanvas()->redraw();
  }
  void close() {
    if (rig) rig->frame().setGuiTickCallback(nullptr);
    rig.reset();
  }
  // Waits until passes go by without a frame presented.
  bool waitUntilQuiet(int timeoutMs = 10000) {
    return pumpUntil(
        [&] {
          const uint64_t shown = rig->skinFrames();
          return rig->waitForSkinPasses(4, 2000) && rig->skinFrames() == shown;
        },
        timeoutMs);
  }
  // Nothing changes: passes go on, nothing is drawn or presented.
  void expectNothingDrawnWhileNothingChanges() {
    const uint64_t shown = rig->skinFrames();
    const ZRSkinFrameReport quietBefore = redraw->lastPresented();
    ASSERT_TRUE(rig->waitForSkinPasses(10, 5000));
    EXPECT_EQ(rig->skinFrames(), shown);
    const ZRSkinFrameReport quiet = redraw->lastPass();
    EXPECT_FALSE(quiet.presented);
    EXPECT_TRUE(quiet.drawn.empty());
    EXPECT_EQ(redraw->lastPresented().pass, quietBefore.pass);
  }

  std::unique_ptr<MainWindowRig> rig;
  const ZRSkinRedraw* redraw = nullptr;
};

class MainWindowRedraw : public ::testing::TestWithParam<RedrawCase>, protected WatchedWindow {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    open(nullptr);
  }
  void TearDown() override {
    close();
    tickButton.store(nullptr);
    tickChange.store(-1);
  }
};

TEST_P(MainWindowRedraw, OnlyWhatChangedIsDrawnAndShownInTheSamePass) {
  const RedrawCase& c = GetParam();
  ShortcutNode* button = rig->playButton();
  const void* root = rig->manager().getRootNode();
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(orvel_test::windowPixel(rig->skinWindow(), c.x, c.y), c.colourBefore);
  expectNothingDrawnWhileNothingChanges();

  // The change.
  changedInPass.store(0);
  const uint64_t passBefore = redraw->lastPass().pass;
  if (c.change == Change::windowResized) {
    rig->frame().SetClientSize(MainWindowRig::kWidth + 40, MainWindowRig::kHeight + 20);
  } else if (c.change == Change::windowExposed) {
    rig->frame().getRenderWindow()->getSkinCanvas()->Refresh();
  } else {
    tickButton.store(button);
    tickRedraw.store(redraw);
    tickChange.store(static_cast<int>(c.change));
    rig->frame().setGuiTickCallback(&changeInTick);
  }
  ASSERT_TRUE(pumpUntil([&] { return redraw->lastPresented().pass > passBefore; }, 5000)) << c.name;
  const ZRSkinFrameReport frame = redraw->lastPresented();
  EXPECT_TRUE(frame.presented);
  EXPECT_EQ(frame.whole, c.whole) << c.name;
  if (c.whole) {
    EXPECT_TRUE(contains(frame.changed, root));
    EXPECT_TRUE(contains(frame.drawn, root));
  } else {
    // Shown in the pass whose tick made the change, not one later.
    EXPECT_EQ(frame.pass, changedInPass.load()) << c.name;
    EXPECT_EQ(frame.changed, std::vector<const void*>{button}) << c.name;
    // The background under the button is drawn again where the button was and is, a hidden button not.
    EXPECT_TRUE(contains(frame.drawn, root)) << c.name;
    EXPECT_EQ(contains(frame.drawn, button), c.change != Change::buttonHidden) << c.name;
    EXPECT_GE(frame.rectangles, 1);
  }
  EXPECT_TRUE(
      pumpUntil([&] { return orvel_test::windowPixel(rig->skinWindow(), c.x, c.y) == c.colourAfter; }, 5000))
      << c.name << std::hex << " " << orvel_test::windowPixel(rig->skinWindow(), c.x, c.y);
  // Away from the button the background stays as it was.
  EXPECT_EQ(orvel_test::windowPixel(rig->skinWindow(), 150, 110), kBlue);

  // And then quiet again.
  ASSERT_TRUE(waitUntilQuiet()) << c.name;
}

// The row by its name in test listings (never its bytes).
void PrintTo(const RedrawCase& row, std::ostream* out) {
  *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, MainWindowRedraw, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RedrawCase>& info) { return info.param.name; });

// ---- the system's controls ------------------------------------------------------------------------------

constexpr int kSkinWidth = 320, kSkinHeight = 120;

// A 320 x 120 window: a dark background picture; a label (10,10 100x20) showing "00:00"; a second label
// (180,10 60x20) showing "A"; a horizontal slider (10,40 150x20: a grey track, an orange 10x20 cursor); a
// deck's waveform (10,70 160x40, yellow); a vertical meter (300,10 10x100, green when lit). The pictures
// sit in the skin image below the background.
orvel_test::RigSkin controlsSkin() {
  orvel_test::RigSkin skin;
  skin.xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<skin screenwidth=\"320\" screenheight=\"120\"><window action=\"main\">\n"
      "<image action=\"_background\" posx=\"0\" posy=\"0\" width=\"320\" height=\"120\" upx=\"0\" "
      "upy=\"0\"/>\n"
      "<textarea action=\"_caption\" posx=\"10\" posy=\"10\" width=\"100\" height=\"20\" transparent=\"yes\" "
      "fontcolor=\"#ffffff\" fontname=\"Arial\" fontsize=\"14\" caption=\"00:00\"/>\n"
      "<textarea action=\"_scroller\" posx=\"180\" posy=\"10\" width=\"60\" height=\"20\" "
      "transparent=\"yes\" "
      "fontcolor=\"#ffffff\" fontname=\"Arial\" fontsize=\"14\" caption=\"A\"/>\n"
      "<slider action=\"_slider\" posx=\"10\" posy=\"40\" width=\"150\" height=\"20\" "
      "upx=\"0\" upy=\"120\" cursorwidth=\"10\" cursorheight=\"20\" cursorupx=\"160\" "
      "cursorupy=\"120\"/>\n"
      "<sounddisplay action=\"_waveform\" posx=\"10\" posy=\"70\" width=\"160\" "
      "height=\"40\" datacolor=\"#ffff00\" cursorcolor=\"#ffffff\"/>\n"
      "<vumeter action=\"_meter\" posx=\"300\" posy=\"10\" width=\"10\" height=\"100\" upx=\"200\" "
      "upy=\"120\" peakdisabled=\"yes\"/>\n"
      "</window></skin>\n";
  skin.picture = orvel_test::solidPicture(kSkinWidth, 240, 20, 20, 90);
  auto paint = [&](int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        uint8_t* p = skin.picture.at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    }
  };
  paint(0, 120, 150, 20, 128, 128, 128);  // the slider's track
  paint(160, 120, 10, 20, 255, 128, 0);   // its cursor
  paint(200, 120, 10, 100, 0, 255, 0);    // the lit meter
  return skin;
}

// A deck as the waveform reads it: a track with an uneven shape, its play position set by the test.
class StillDeck : public ZRDeckDisplaySource {
 public:
  StillDeck() : full(40000) {
    for (size_t i = 0; i < full.size(); ++i)
      full[i] = 0.15f + 0.8f * static_cast<float>(std::fabs(std::sin(static_cast<double>(i) * 0.07)));
  }
  void beginRead(ZRDeckDisplayFrame& frame) override {
    frame = ZRDeckDisplayFrame();
    frame.full = full.data();
    frame.points = static_cast<int>(full.size());
    frame.length = frame.points * 100;
    frame.position = position.load();
  }
  void endRead() override {}

  std::vector<float> full;
  std::atomic<int> position{1000000};
};

// What the GUI tick changes in a control (the last ends a scroll: a caption that fits again).
enum class ControlChange { caption, slider, meter, waveform, scroll, scrollEnds };

struct ControlCase {
  const char* name;
  ControlChange change;
};

const ControlCase kControlCases[] = {
    {"caption", ControlChange::caption},   {"slider", ControlChange::slider}, {"meter", ControlChange::meter},
    {"waveform", ControlChange::waveform}, {"scroll", ControlChange::scroll},
};

// The controls the tick reaches, and the change to make once.
struct TickControls {
  ZRNodeText* caption = nullptr;
  ZRNodeText* scroller = nullptr;
  ZRNodeSliderKnob* slider = nullptr;
  ZRNodeVUMeter* meter = nullptr;
  ZRNodeSoundDisplay* waveform = nullptr;
  StillDeck* deck = nullptr;
};
TickControls tickControls;
std::atomic<int> tickControlChange{-1};

void changeControlInTick(float) {
  const int change = tickControlChange.exchange(-1);
  if (change < 0) return;
  const TickControls& c = tickControls;
  switch (static_cast<ControlChange>(change)) {
    case ControlChange::caption:
      c.caption->setCaption(ZRString("12:34"));
      break;
    case ControlChange::slider:
      c.slider->SetPos(70, false);
      break;
    case ControlChange::meter:
      c.meter->setValue(0.7f);
      break;
    case ControlChange::waveform:
      c.deck->position.fetch_add(20000);
      break;
    case ControlChange::scroll:
      c.scroller->setCaption(ZRString("A caption too wide"));
      break;
    case ControlChange::scrollEnds:
      c.scroller->setCaption(ZRString("A"));
      break;
  }
  changedInPass.store(tickRedraw.load()->lastPass().pass + 1);
}

void collectNodes(ZRDrawNode* node, std::vector<ZRDrawNode*>& out) {
  out.push_back(node);
  for (ZRDrawNode* child : node->children) collectNodes(child, out);
}

class MainWindowControlsRedraw : public ::testing::TestWithParam<ControlCase>, protected WatchedWindow {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    const orvel_test::RigSkin skin = controlsSkin();
    open(&skin);
    if (HasFatalFailure()) return;
    std::vector<ZRDrawNode*> nodes;
    {
      ZRNodeManager::TreeLock tree(rig->manager());
      collectNodes(rig->manager().getRootNode(), nodes);
    }
    TickControls& c = tickControls;
    c = TickControls();
    for (ZRDrawNode* node : nodes) {
      if (auto* text = dynamic_cast<ZRNodeText*>(node)) (text->x < 100 ? c.caption : c.scroller) = text;
      if (auto* slider = dynamic_cast<ZRNodeSliderKnob*>(node)) c.slider = slider;
      if (auto* meter = dynamic_cast<ZRNodeVUMeter*>(node)) c.meter = meter;
      if (auto* waveform = dynamic_cast<ZRNodeSoundDisplay*>(node)) c.waveform = waveform;
      if (auto* picture = dynamic_cast<ZRNodeBackImage*>(node); picture != nullptr && node != nodes[0])
        background = picture;
    }
    ASSERT_TRUE(c.caption && c.scroller && c.slider && c.meter && c.waveform && background);
    c.deck = &deck;
    c.waveform->setDisplaySource(&deck);
  }
  void TearDown() override {
    close();
    tickControls = TickControls();
    tickControlChange.store(-1);
  }
  ZRDrawNode* changedControl(ControlChange change) const {
    const TickControls& c = tickControls;
    switch (change) {
      case ControlChange::caption:
        return c.caption;
      case ControlChange::slider:
        return c.slider;
      case ControlChange::meter:
        return c.meter;
      case ControlChange::waveform:
        return c.waveform;
      case ControlChange::scroll:
      case ControlChange::scrollEnds:
        return c.scroller;
    }
    return nullptr;
  }
  // The pixels that differ between two pictures of the window lie inside the control's rectangle (one
  // pixel of smoothing around it allowed); how many differ.
  static int differingPixelsOutside(const std::vector<unsigned long>& before,
                                    const std::vector<unsigned long>& after, const ZRDrawNode& control,
                                    int& differing) {
    differing = 0;
    int outside = 0;
    const int left = static_cast<int>(std::floor(control.x)) - 1,
              top = static_cast<int>(std::floor(control.y)) - 1;
    const int right = static_cast<int>(std::ceil(control.x + control.width)) + 1;
    const int bottom = static_cast<int>(std::ceil(control.y + control.height)) + 1;
    for (int y = 0; y < kSkinHeight; ++y) {
      for (int x = 0; x < kSkinWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * kSkinWidth + x;
        if (before[i] == after[i]) continue;
        ++differing;
        if (x < left || x >= right || y < top || y >= bottom) ++outside;
      }
    }
    return outside;
  }

  StillDeck deck;
  ZRNodeBackImage* background = nullptr;
};

TEST_P(MainWindowControlsRedraw, OnlyTheControlThatChangedIsDrawnAndShownInTheSamePass) {
  const ControlCase& c = GetParam();
  ZRDrawNode* control = changedControl(c.change);
  const bool scrolls = c.change == ControlChange::scroll;
  ASSERT_TRUE(waitUntilQuiet()) << c.name;
  const std::vector<unsigned long> before =
      orvel_test::windowPixels(rig->skinWindow(), kSkinWidth, kSkinHeight);
  ASSERT_EQ(before.size(), size_t(kSkinWidth) * kSkinHeight);
  expectNothingDrawnWhileNothingChanges();

  changedInPass.store(0);
  const uint64_t passBefore = redraw->lastPass().pass;
  tickRedraw.store(redraw);
  tickControlChange.store(static_cast<int>(c.change));
  rig->frame().setGuiTickCallback(&changeControlInTick);
  ASSERT_TRUE(pumpUntil([&] { return redraw->lastPresented().pass > passBefore; }, 5000)) << c.name;
  ZRSkinFrameReport frame = redraw->lastPresented();
  EXPECT_TRUE(frame.presented);
  EXPECT_FALSE(frame.whole) << c.name;
  // A still control is shown in the pass whose tick changed it; a scrolling caption goes on changing.
  if (scrolls) {
    EXPECT_GE(frame.pass, changedInPass.load());
  } else {
    EXPECT_EQ(frame.pass, changedInPass.load()) << c.name;
  }
  auto expectOnlyTheControl = [&](const ZRSkinFrameReport& f) {
    EXPECT_EQ(f.changed, std::vector<const void*>{control}) << c.name << " pass " << f.pass;
    EXPECT_TRUE(contains(f.drawn, control)) << c.name;
    // Drawn again: the control and, where they show through it, the pictures under it; nothing else.
    for (const void* owner : f.drawn) {
      EXPECT_TRUE(owner == control || owner == background || owner == rig->manager().getRootNode())
          << c.name << " drew another node";
    }
    EXPECT_GE(f.rectangles, 1);
  };
  expectOnlyTheControl(frame);
  if (scrolls) {
    // The caption scrolls on by itself: later passes present it again, and only it.
    for (int i = 0; i < 3; ++i) {
      const uint64_t last = frame.pass;
      ASSERT_TRUE(pumpUntil([&] { return redraw->lastPresented().pass > last; }, 5000))
          << "the caption does not scroll";
      frame = redraw->lastPresented();
      expectOnlyTheControl(frame);
    }
  }

  // On the screen only the control's pixels changed.
  std::vector<unsigned long> after;
  int differing = 0, outside = 0;
  EXPECT_TRUE(pumpUntil(
      [&] {
        after = orvel_test::windowPixels(rig->skinWindow(), kSkinWidth, kSkinHeight);
        outside =
            after.size() == before.size() ? differingPixelsOutside(before, after, *control, differing) : -1;
        return differing > 0;
      },
      5000))
      << c.name << ": nothing changed on the screen";
  EXPECT_EQ(outside, 0) << c.name;

  // And then quiet again (a scrolling caption once its text fits: the pauses between its rounds would
  // pass for quiet).
  if (scrolls) {
    tickControlChange.store(static_cast<int>(ControlChange::scrollEnds));
    ASSERT_TRUE(pumpUntil([&] { return tickControlChange.load() < 0; }, 5000)) << "the tick did not run";
  }
  ASSERT_TRUE(waitUntilQuiet()) << c.name;
  expectNothingDrawnWhileNothingChanges();
}

void PrintTo(const ControlCase& row, std::ostream* out) {
  *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Controls, MainWindowControlsRedraw, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

}  // namespace
