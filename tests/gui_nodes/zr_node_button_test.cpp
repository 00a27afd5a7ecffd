// Buttons: push and switch buttons turning mouse, MIDI and shortcut events into their slots, the setters'
// rules, and the picture and caption colour of each state.

#include "gui_nodes/zr_node_button.h"

#include <chrono>
#include <functional>
#include <thread>

#include "control_test_support.h"
#include "opengl_directx/zr_texture_opengl.h"
#include "support/display_required.h"

namespace orvel_test {
namespace {

// A 16 x 16 button at (8, 8); its state pictures in the row below the window: up red, over green, down
// blue, selected yellow, selected-over cyan, selected-down magenta.
const char* const kButtonSkin =
    "<button action=\"minimize\" posx=\"8\" posy=\"8\" width=\"16\" height=\"16\" upx=\"0\" upy=\"32\""
    " overx=\"16\" overy=\"32\" downx=\"32\" downy=\"32\" selx=\"48\" sely=\"32\" overselx=\"0\" "
    "oversely=\"48\""
    " downselx=\"16\" downsely=\"48\"/>";

// Builds the skin picture with one flat 16 x 16 tile per state, at the coordinates kButtonSkin
// names. Only rows 32 to 63 are filled here.
SkinPicture buttonPicture() {
  SkinPicture p(64, 64);
  // The first fill covers x 0..15 and y 32..47, which is the tile at upx="0" upy="32", so the up
  // state reads red. Each later fill matches one state's x and y attributes the same way.
  p.fill(0, 32, 16, 16, 255, 0, 0);
  p.fill(16, 32, 16, 16, 0, 255, 0);
  p.fill(32, 32, 16, 16, 0, 0, 255);
  p.fill(48, 32, 16, 16, 255, 255, 0);
  p.fill(0, 48, 16, 16, 0, 255, 255);
  p.fill(16, 48, 16, 16, 255, 0, 255);
  return p;
}

// Each test starts with the button skin loaded and the "minimize" button found. Its recorders are
// bound before any event, and the SlotLog checks below rely on that.
class Buttons : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    loadSkin(kButtonSkin, buttonPicture(), 64, 32);
    button = control<ZRNodeButton>("minimize");
    // A fatal failure in SetUp skips the test body, so a skin without this control never reaches a
    // use of the null pointer.
    ASSERT_NE(button, nullptr);
    bindRecorders(button);
  }
  ZRNodeButton* button = nullptr;
};

// One table row holds a name for the trace, the mode set before the events, the events run against
// the fixture, and the exact (slot, value) pairs expected, in order.
struct ButtonCase {
  const char* name;
  bool switchMode;
  std::function<void(Buttons&, ZRNodeButton*)> events;
  std::vector<std::pair<int, int>> calls;  // (slot, value)
};

// Slots 0 and 1 take a left press and release, and 2 and 3 a right press and release. The value is
// the switched state after any toggle, so a push button always reports 0.
TEST_F(Buttons, EventsCallTheirSlotsWithTheSwitchedState) {
  using B = Buttons;
  const std::vector<ButtonCase> cases = {
      {"push click", false, [](B& t, ZRNodeButton*) { t.click(16, 16); }, {{0, 0}, {1, 0}}},
      {"switch click toggles before press",
       true,
       [](B& t, ZRNodeButton*) { t.click(16, 16); },
       {{0, 1}, {1, 1}}},
      {"switch clicked twice",
       true,
       [](B& t, ZRNodeButton*) {
         // The first click turns the switch on. Clearing the log keeps only the second click,
         // which turns it off again, so its press and release both carry 0.
         t.click(16, 16);
         SlotLog::get().clear();
         t.click(16, 16);
       },
       {{0, 0}, {1, 0}}},
      {"right click toggles a switch before right press",
       true,
       [](B& t, ZRNodeButton*) { t.click(16, 16, ZRButtonRight); },
       {{2, 1}, {3, 1}}},
      {"middle button calls nothing",
       false,
       [](B& t, ZRNodeButton*) { t.click(16, 16, ZRButtonMiddle); },
       {}},
      {"note on presses and toggles",
       true,
       [](B&, ZRNodeButton* b) { ControlTest::midi(b, 144, 60, 100); },
       {{0, 1}}},
      {"note on with velocity 0 releases",
       true,
       [](B&, ZRNodeButton* b) { ControlTest::midi(b, 144, 60, 0); },
       {{1, 0}}},
      {"note off releases", false, [](B&, ZRNodeButton* b) { ControlTest::midi(b, 128, 60, 64); }, {{1, 0}}},
      {"control change presses and releases without toggling",
       true,
       [](B&, ZRNodeButton* b) { ControlTest::midi(b, 176, 7, 127); },
       {{0, 0}, {1, 0}}},
      {"pitch bend does nothing", true, [](B&, ZRNodeButton* b) { ControlTest::midi(b, 224, 0, 64); }, {}},
      {"shortcut toggles, presses and releases",
       true,
       [](B&, ZRNodeButton* b) { b->runKBShortcut(0); },
       {{0, 1}, {1, 1}}},
      {"switched with notify calls press and release",
       true,
       [](B&, ZRNodeButton* b) { b->setSwitched(true, true); },
       {{0, 1}, {1, 1}}},
      {"a shown push button stays off and calls nothing",
       false,
       [](B&, ZRNodeButton* b) { b->setSwitched(true, true); },
       {}},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // setSwitchMode also clears the switched state (see SwitchedStateRules), so every case starts
    // from off whatever the one before left.
    button->setSwitchMode(c.switchMode);
    SlotLog::get().clear();
    c.events(*this, button);
    // The pairs are compared as an ordered list, so a release logged before its press fails the
    // case as surely as a wrong value.
    EXPECT_EQ(SlotLog::get().slotsAndValues(), c.calls);
    // Every recorded call must name this button and deck -1, whichever of mouse, MIDI, shortcut or
    // setter caused it.
    for (const SlotCall& call : SlotLog::get().calls()) {
      EXPECT_EQ(call.node, button);
      EXPECT_EQ(call.deck, -1);
    }
  }
}

// A middle press is accepted even though it calls no slot, and an unknown MIDI status such as 999
// is accepted too. Wheel, key and focus events are refused.
TEST_F(Buttons, EventResultsAndTheDisabledButton) {
  EXPECT_TRUE(button->executeAction(ZRNodeEventPress, 0, 1, 1, ZRButtonMiddle, -1, 0, -1, -1, -1, L' ', -1));
  EXPECT_TRUE(button->executeAction(ZRNodeEventMove, 0, 1, 1, ZRButtonNone, -1, 0, -1, -1, -1, L' ', -1));
  EXPECT_FALSE(button->executeAction(ZRNodeEventWheel, 10, 1, 1, ZRButtonNone, -1, 0, -1, -1, -1, L' ', -1));
  EXPECT_FALSE(button->executeAction(ZRNodeEventKey, 0, 0, 0, ZRButtonNone, 65, 0, -1, -1, -1, L' ', -1));
  EXPECT_FALSE(button->executeAction(ZRNodeEventFocusGained, 0, 0, 0, 0, -1, 0, -1, -1, -1, L' ', -1));
  EXPECT_TRUE(ControlTest::midi(button, 999, 1, 1));

  // Once disabled, the button refuses mouse, MIDI and shortcut input alike, and none of them
  // reaches a slot.
  button->enable(0, false);
  SlotLog::get().clear();
  EXPECT_FALSE(button->executeAction(ZRNodeEventPress, 0, 1, 1, ZRButtonLeft, -1, 0, -1, -1, -1, L' ', -1));
  EXPECT_FALSE(ControlTest::midi(button, 144, 60, 100));
  EXPECT_FALSE(button->runKBShortcut(0));
  EXPECT_TRUE(SlotLog::get().calls().empty());
}

// Two clicks 150 ms apart: without detection, both give press slot 0. With detection on, the
// second press is reported on slot 4 instead, while its release stays on slot 1.
TEST_F(Buttons, QuickSecondPressesArePressesUnlessDetectionIsOn) {
  click(16, 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  click(16, 16);
  EXPECT_EQ(SlotLog::get().slotsAndValues(),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 0}, {1, 0}}));
  button->setDoubleClickAllowed(true);
  SlotLog::get().clear();
  click(16, 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  click(16, 16);
  EXPECT_EQ(SlotLog::get().slotsAndValues(),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {4, 0}, {1, 0}}));
}

TEST_F(Buttons, SwitchedStateRules) {
  // A hidden push button keeps what it is given.
  button->show(0, false);
  button->setSwitched(true, false);
  EXPECT_TRUE(button->getSwitched());
  // Showing the button again drops the state: a shown push button is never switched.
  button->show(1, false);
  EXPECT_FALSE(button->getSwitched());
  // Switch mode clears the state.
  button->setSwitchMode(true);
  EXPECT_FALSE(button->getSwitched());
  button->setSwitched(true, false);
  EXPECT_TRUE(button->getSwitched());
  // Turning switch mode on when it is already on still clears a set state.
  button->setSwitchMode(true);
  EXPECT_FALSE(button->getSwitched());
  // The same caption again still turns the label on.
  EXPECT_FALSE(button->isLabelShown());
  button->setCaption(ZRString());
  EXPECT_TRUE(button->isLabelShown());
}

// Colours are read at (16, 16), inside the button that spans (8, 8) to (24, 24). (40, 20) lies
// outside it, where the bare window is black.
TEST_F(Buttons, StatePictures) {
  if (!needGL()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  // Drawing a frame before each read makes the sample reflect the latest state change rather than
  // the previous frame.
  auto colourNow = [&] {
    frame();
    return at(16, 16);
  };
  EXPECT_EQ(colourNow(), kRed);
  move(16, 16);
  EXPECT_EQ(colourNow(), kGreen);
  press(16, 16);
  EXPECT_EQ(colourNow(), kBlue);
  release(16, 16);
  move(40, 20);  // away: the push button is up again
  EXPECT_EQ(colourNow(), kRed);
  EXPECT_EQ(at(40, 20), kBlack);

  button->setSwitchMode(true);
  button->setSwitched(true, false);
  EXPECT_EQ(colourNow(), kYellow);
  move(16, 16);
  // Switched on and hovered, the button shows the selected-over tile.
  EXPECT_EQ(colourNow(), kCyan);
  // A press toggles it off: the switched-off pressed picture.
  press(16, 16);
  EXPECT_EQ(colourNow(), kBlue);
  release(16, 16);
  EXPECT_FALSE(button->getSwitched());
  press(16, 16);  // on again, held
  EXPECT_EQ(colourNow(), kMagenta);
  release(16, 16);
  // The switch was left on by the last press, and the pointer is now away from it.
  move(40, 20);
  // Mouse-over forced by the GUI tick.
  button->setMouseOverBlocked(true);
  // With mouse-over blocked, the button keeps its selected-over picture even though the pointer is
  // at (40, 20).
  EXPECT_EQ(colourNow(), kCyan);
}

TEST_F(Buttons, CaptionColoursFollowTheState) {
  if (!needGL()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  loadSkin(
      "<button action=\"minimize\" posx=\"0\" posy=\"0\" width=\"48\" height=\"32\" upx=\"0\" upy=\"32\""
      " showlabel=\"yes\" caption=\"WWW\" fontsize=\"20\" fontstyle=\"bold\" backcolor=\"#000080\""
      " fontcolor=\"#FF0000\" fontcolorpressed=\"#00FF00\"/>",
      buttonPicture(), 64, 32);
  // count scans exactly the 48 x 32 node the skin places at the origin, counting pixels within 40
  // of the colour. The checks below read more than 10 as the caption showing in that colour, and
  // zero as that colour being absent.
  auto count = [&](const Rgb& colour) {
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) n += near(at(x, y), colour, 40) ? 1 : 0;
    return n;
  };
  frame();
  EXPECT_EQ(at(1, 1), (Rgb{0, 0, 128}));  // the caption's background covers the picture
  EXPECT_GT(count(kRed), 10);
  EXPECT_EQ(count(kGreen), 0);
  // While the left button is held, fontcolorpressed replaces fontcolor, and red disappears
  // entirely.
  press(20, 16);
  frame();
  EXPECT_GT(count(kGreen), 10);
  EXPECT_EQ(count(kRed), 0);
  release(20, 16);
  frame();
  EXPECT_GT(count(kRed), 10);
  // A switch turned on by MIDI (no mouse event marks the caption) shows its switched colour at once.
  loadSkin(
      "<button action=\"minimize\" posx=\"0\" posy=\"0\" width=\"48\" height=\"32\" upx=\"0\" upy=\"32\""
      " showlabel=\"yes\" caption=\"WWW\" fontsize=\"20\" fontstyle=\"bold\" isswitch=\"yes\""
      " fontcolor=\"#FF0000\" fontcolorswitched=\"#00FF00\"/>",
      buttonPicture(), 64, 32);
  frame();
  EXPECT_GT(count(kRed), 10);
  // Status 144 with velocity 100 is a note on, which toggles the switch on, as in the slot table
  // above.
  ControlTest::midi(button, 144, 60, 100);
  frame();
  EXPECT_GT(count(kGreen), 10);
  EXPECT_EQ(count(kRed), 0);
  // A new caption is drawn at the next frame.
  button->setCaption(ZRString(""));
  frame();
  EXPECT_EQ(count(kRed), 0);
}

TEST_F(Buttons, TheSameStateAgainLeavesTheCaptionAsDrawn) {
  // The GUI tick hands many buttons their state at every frame; a caption drawn again each time made an
  // idle window redraw and present those buttons several times a second.
  if (!needGL()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  struct Case {
    const char* name;
    const char* switchAttribute;
    bool state;           // given again and again
    bool changedState;    // then given once
    bool captionRedrawn;  // by the change
  };
  const Case cases[] = {
      {"switch off", " isswitch=\"yes\"", false, true, true},
      {"switch on", " isswitch=\"yes\"", true, false, true},
      {"push button", "", false, true, false},  // a shown push button is never switched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadSkin(std::string("<button action=\"minimize\" posx=\"0\" posy=\"0\" width=\"48\" height=\"32\"") +
                 " upx=\"0\" upy=\"32\" showlabel=\"yes\" caption=\"WWW\" fontsize=\"20\"" +
                 " fontcolor=\"#FF0000\" fontcolorswitched=\"#00FF00\"" + c.switchAttribute + "/>",
             buttonPicture(), 64, 32);
    button = control<ZRNodeButton>("minimize");
    ASSERT_NE(button, nullptr);
    button->setSwitched(c.state, false);
    frame();
    // Reads the content generation of the button's OpenGL texture, or 0 when the texture is not an
    // OpenGL one. A changed value means the caption texture was drawn again.
    auto generation = [&] {
      const auto* texture = dynamic_cast<const ZRTextureOpenGL*>(button->texture.get());
      return texture != nullptr ? texture->contentGeneration() : 0ULL;
    };
    const unsigned long long drawn = generation();
    // A zero here would let the equality checks below pass without anything being drawn, so the
    // first frame must have produced a generation.
    ASSERT_NE(drawn, 0ULL);
    // Five repeats of the same state, each followed by a frame, must leave the generation where it
    // was.
    for (int i = 0; i < 5; ++i) {
      button->setSwitched(c.state, false);
      frame();
    }
    EXPECT_EQ(generation(), drawn);
    button->setSwitched(c.changedState, false);
    frame();
    // In the push-button row, setting true on a shown button leaves it off, so the state never
    // changes and nothing is redrawn.
    EXPECT_EQ(generation() != drawn, c.captionRedrawn);
  }
}

}  // namespace
}  // namespace orvel_test
