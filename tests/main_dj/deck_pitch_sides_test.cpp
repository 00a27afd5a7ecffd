// Deck A's pitch over the real skin controls, moved from each side as the program receives it: a gesture
// on the slider node, a learned control change, a controller script's setDeckPitch, and the deck
// publishing a pitch of its own. Each move reaches every other view (the deck, the slider, the pitch
// text, the scripts' pitchIs0) once and never comes back to the side that made it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actions_dj/control_value.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/zr_engine.h"
#include "dsp/engine/sound_source.h"
#include "engine_nodes_fixture.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_text.h"
#include "main_dj/zr_midi_shortcuts.h"
#include "main_dj/zr_shortcut_tables.h"
#include "support/test_support.h"

namespace orvel_test {
namespace {

constexpr int kControlChange = 0xB0;

class DeckPitchSides : public EngineNodesTest {
 protected:
  DeckPitchSides() {
    bindAll();
    deck = std::make_unique<CSoundSource>(0, ZRString(dir.file("Stripes")));
    theEngine().decks[0] = deck.get();
    slider = node<ZRNodeSliderKnob>("deck_pitch", 0);
    text = node<ZRNodeText>("deck_pitch_tempo", 0);
    {
      auto guard = shortcutTables().hold();
      shortcutTables().clearAll();
    }
    manager->setLearnMode(true);
    manager->setLearnFocusedNode(slider);
    handleShortcutMidi(*manager, kControlChange, 1, 20, 64, 0);
    setShortcutLearnMode(*manager, false);
    for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script}) {
      deckPitchControl(0).watch(side, [this, side](const ZRControlValue&, int changes) {
        if (changes & ZRControlChangeValue) ++handed[static_cast<int>(side)];
      });
    }
  }
  ~DeckPitchSides() override {
    deckPitchControl(0).watch(ZRControlSide::Midi, {});
    deckPitchControl(0).watch(ZRControlSide::Script, {});
    theEngine().decks[0] = nullptr;
  }
  int pitchIs0() { return scriptValue("pitchIs0", 0); }

  TempDir dir;
  std::unique_ptr<CSoundSource> deck;
  ZRNodeSliderKnob* slider = nullptr;
  ZRNodeText* text = nullptr;
  int handed[kControlSideCount] = {};
};

TEST_F(DeckPitchSides, EachSideReachesEveryOtherViewOnce) {
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(text, nullptr);
  struct Row {
    const char* side;
    ZRControlSide from;
    int sliderShows, deckPitch;
    const char* text;
  } rows[] = {
      {"slider", ZRControlSide::Slider, -300, 300, "3.00%"},
      {"midi", ZRControlSide::Midi, 1600, -1600, "-16.00%"},
      {"script", ZRControlSide::Script, -1600, 1600, "16.00%"},
      // Beyond the slider's range: the slider stops at its end and the deck keeps its pitch.
      {"engine", ZRControlSide::Engine, -1600, 2180, "21.80%"},
      {"slider back to 0", ZRControlSide::Slider, 0, 0, "0.00%"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.side);
    handed[static_cast<int>(ZRControlSide::Midi)] = handed[static_cast<int>(ZRControlSide::Script)] = 0;
    switch (r.from) {
      case ZRControlSide::Slider:
        slider->SetPos(r.sliderShows, true);
        break;
      case ZRControlSide::Midi:
        handleShortcutMidi(*manager, kControlChange, 1, 20, 127, 0);
        break;
      case ZRControlSide::Script:
        runScript("call('setDeckPitch', 0, 0)");
        break;
      default:
        deck->SetPitch(r.deckPitch);
        deckPitchControl(0).set(-deck->GetPitch(), ZRControlSide::Engine);
        break;
    }
    EXPECT_EQ(slider->GetPos(), r.sliderShows);
    EXPECT_EQ(deck->GetPitch(), r.deckPitch);
    EXPECT_EQ(text->getCaption().utf8(), r.text);
    EXPECT_EQ(pitchIs0(), r.deckPitch == 0 ? 1 : 0);
    for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script})
      EXPECT_EQ(handed[static_cast<int>(side)], side == r.from ? 0 : 1) << "view " << static_cast<int>(side);
  }
}

}  // namespace
}  // namespace orvel_test
