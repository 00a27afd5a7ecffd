// The crossfader over the real skin control, moved from each side as the program receives it: a gesture on
// the slider node, a learned control change, a controller script's setCrossfader, and the program (the
// automix's fade). Each move reaches every other view (the mixer, the slider, the audio crossfader that
// follows it, the scripts' getValue) once and never comes back to the side that made it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actions_dj/control_value.h"
#include "actions_dj/zr_engine.h"
#include "actions_dj/mixer_actions.h"
#include "common/zr_engine_rate.h"
#include "dsp/engine/zr_mixer.h"
#include "engine_nodes_fixture.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "main_dj/zr_midi_shortcuts.h"
#include "main_dj/zr_shortcut_tables.h"

namespace orvel_test {
namespace {

constexpr int kControlChange = 0xB0;
constexpr int kLearnedNumber = 21;

class CrossfaderSides : public EngineNodesTest {
 protected:
  CrossfaderSides() {
    theEngine().mixer = ownMixer.get();
    bindAll();
    slider = node<ZRNodeSliderKnob>("crossfader", -1);
    audio = node<ZRNodeSliderKnob>("cf_audio", -1);
    {
      auto guard = shortcutTables().hold();
      shortcutTables().clearAll();
    }
    manager->setLearnMode(true);
    manager->setLearnFocusedNode(slider);
    handleShortcutMidi(*manager, kControlChange, 1, kLearnedNumber, 64, 0);
    setShortcutLearnMode(*manager, false);
    for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script}) {
      crossfaderControl().watch(side, [this, side](const ZRControlValue&, int changes) {
        if (changes & ZRControlChangeValue) ++handed[static_cast<int>(side)];
      });
    }
  }
  ~CrossfaderSides() override {
    crossfaderControl().watch(ZRControlSide::Midi, {});
    crossfaderControl().watch(ZRControlSide::Script, {});
    theEngine().mixer = nullptr;
  }
  int scriptsSee() { return scriptValue("crossfader", -1); }

  std::unique_ptr<ZRMixer> ownMixer = std::make_unique<ZRMixer>(kEngineFrameRate);
  ZRNodeSliderKnob* slider = nullptr;
  ZRNodeSliderKnob* audio = nullptr;
  int handed[kControlSideCount] = {};
};

TEST_F(CrossfaderSides, EachSideReachesEveryOtherViewOnce) {
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(theEngine().mixer->GetCrossfaderPosition(), 63) << "bound at the row's start";
  EXPECT_EQ(scriptsSee(), 63);
  struct Row {
    const char* side;
    ZRControlSide from;
    int sent;  // the slider's position, the controller's 0..127, or the program's position
    int shows;
  } rows[] = {
      {"slider", ZRControlSide::Slider, 20, 20},
      {"midi", ZRControlSide::Midi, 127, 127},
      {"script", ZRControlSide::Script, 5, 5},
      {"program", ZRControlSide::Action, 100, 100},
      {"slider back to the middle", ZRControlSide::Slider, 63, 63},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.side);
    handed[static_cast<int>(ZRControlSide::Midi)] = handed[static_cast<int>(ZRControlSide::Script)] = 0;
    switch (r.from) {
      case ZRControlSide::Slider:
        slider->SetPos(r.sent, true);
        break;
      case ZRControlSide::Midi:
        handleShortcutMidi(*manager, kControlChange, 1, kLearnedNumber, r.sent, 0);
        break;
      case ZRControlSide::Script:
        runScript("call('setCrossfader', " + std::to_string(r.sent) + ")");
        break;
      default:
        crossfaderControl().set(r.sent, ZRControlSide::Action);
        break;
    }
    EXPECT_EQ(slider->GetPos(), r.shows);
    EXPECT_EQ(theEngine().mixer->GetCrossfaderPosition(), r.shows);
    EXPECT_EQ(audio->GetPos(), r.shows);
    EXPECT_EQ(scriptsSee(), r.shows);
    for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script})
      EXPECT_EQ(handed[static_cast<int>(side)], side == r.from ? 0 : 1) << "view " << static_cast<int>(side);
  }
}

}  // namespace
}  // namespace orvel_test
