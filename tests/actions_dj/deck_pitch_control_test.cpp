// A deck's pitch and key shift held in their controls with their real views (the deck, the slider and the
// text), moved from the slider, learned MIDI, a script and the engine: each move reaches every other view
// once and never comes back to the side that made it.

#include <gtest/gtest.h>

#include <memory>

#include "actions_dj/action_controls.h"
#include "actions_dj/control_value.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/test_node_table.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "dsp/engine/sound_source.h"
#include "support/test_support.h"

namespace {

// The skin's controls counting the pitch and key sliders' moves on deck A (the user's own included).
class CountingTable : public orvel_test::TestNodeTable {
 public:
  void setPos(int action, int deck, int position, bool notify) override {
    if (action == ACT_deck_pitch && deck == 0) ++sliderMoves;
    if (action == ACT_deck_pitch_key && deck == 0) ++keyMoves;
    TestNodeTable::setPos(action, deck, position, notify);
  }
  int sliderMoves = 0, keyMoves = 0;
};

class DeckPitchControl : public ::testing::Test {
 protected:
  void SetUp() override {
    deckA = std::make_unique<CSoundSource>(0, ZRString(dir.file("Stripes")));
    theEngine().decks[0] = deckA.get();
    table = std::make_shared<CountingTable>();
    installActionControls(table);
    slow_reset_pitch[0] = 0;
    pitch().set(0, ZRControlSide::Action);
    for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script}) {
      pitch().watch(side, [this, side](const ZRControlValue&, int changes) {
        if (changes & ZRControlChangeValue) ++handed[static_cast<int>(side)];
      });
    }
  }
  void TearDown() override {
    pitch().watch(ZRControlSide::Midi, {});
    pitch().watch(ZRControlSide::Script, {});
    installActionControls(nullptr);
    theEngine().decks[0] = nullptr;
  }
  static ZRControlValue& pitch() { return deckPitchControl(0); }
  int captionWrites() { return table->get(ACT_deck_pitch_tempo, 0).captionWrites; }

  orvel_test::TempDir dir;
  std::unique_ptr<CSoundSource> deckA;
  std::shared_ptr<CountingTable> table;
  int handed[kControlSideCount] = {};
};

// Each row: the side that moves deck A's pitch, how, and what every view then shows. The slider's count
// includes the user's own move; the deck keeps what the engine published even beyond the slider's range.
TEST_F(DeckPitchControl, AMoveFromEachSideReachesEveryOtherViewOnceAndNeverEchoes) {
  struct Row {
    const char* side;
    ZRControlSide from;
    void (*move)(CountingTable&);
    int value, sliderShows, deckPitch, sliderMoves;
    const char* text;
  } rows[] = {
      {"slider", ZRControlSide::Slider, [](CountingTable& t) { t.userMoves(ACT_deck_pitch, 0, -300); }, -300,
       -300, 300, 1, "3.00%"},
      {"midi", ZRControlSide::Midi,
       [](CountingTable&) { moveDeckPitchAsController(0, 127, ZRControlSide::Midi); }, 1600, 1600, -1600, 1,
       "-16.00%"},
      {"script", ZRControlSide::Script,
       [](CountingTable&) { moveDeckPitchAsController(0, 0, ZRControlSide::Script); }, -1600, -1600, 1600, 1,
       "16.00%"},
      // As a sync does: the deck takes the pitch it needs, then publishes it.
      {"engine", ZRControlSide::Engine,
       [](CountingTable&) {
         theEngine().decks[0]->SetPitch(2180);
         pitch().set(-theEngine().decks[0]->GetPitch(), ZRControlSide::Engine);
       },
       -2180, -1600, 2180, 1, "21.80%"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.side);
    table->sliderMoves = 0;
    const int captionsBefore = captionWrites();
    handed[static_cast<int>(ZRControlSide::Midi)] = handed[static_cast<int>(ZRControlSide::Script)] = 0;
    r.move(*table);
    EXPECT_EQ(pitch().value(), r.value);
    EXPECT_EQ(table->getPos(ACT_deck_pitch, 0, 0), r.sliderShows);
    EXPECT_EQ(table->sliderMoves, r.sliderMoves);
    EXPECT_EQ(deckA->GetPitch(), r.deckPitch);
    EXPECT_EQ(table->caption(ACT_deck_pitch_tempo, 0), r.text);
    EXPECT_EQ(captionWrites() - captionsBefore, 1);
    for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script})
      EXPECT_EQ(handed[static_cast<int>(side)], side == r.from ? 0 : 1) << "view " << static_cast<int>(side);
  }
}

// The glide of a slow reset steps the control, which the deck and the slider follow; a user's move from a
// controller stops it.
TEST_F(DeckPitchControl, TheGlideStepsTheControlAndAControllerMoveStopsIt) {
  table->userMoves(ACT_deck_pitch, 0, 25);
  slow_reset_pitch[0] = 1;
  glideDeckPitchReset(0);
  EXPECT_EQ(table->getPos(ACT_deck_pitch, 0, 0), 15);
  EXPECT_EQ(deckA->GetPitch(), -15);
  glideDeckPitchReset(0);
  glideDeckPitchReset(0);
  EXPECT_EQ(deckA->GetPitch(), 0);
  EXPECT_EQ(slow_reset_pitch[0].load(), 0);
  table->userMoves(ACT_deck_pitch, 0, 500);
  slow_reset_pitch[0] = 1;
  glideDeckPitchReset(0);
  moveDeckPitchAsController(0, 64, ZRControlSide::Midi);
  EXPECT_EQ(slow_reset_pitch[0].load(), 0);
  EXPECT_EQ(deckA->GetPitch(), 0);
}

// The key shift from each side (whole semitones without settings): the deck, the slider and the key text
// follow once, the side that moved is not written again.
TEST_F(DeckPitchControl, TheKeyShiftFromEachSideReachesTheOtherViewsOnce) {
  struct Row {
    const char* side;
    void (*move)(CountingTable&);
    int slider, cents, keyMoves;
    const char* text;
  } rows[] = {
      {"slider", [](CountingTable& t) { t.userMoves(ACT_deck_pitch_key, 0, 8); }, 8, 200, 1, "+2.00"},
      {"midi",
       [](CountingTable&) {
         EXPECT_TRUE(moveDeckControlAsController(ACT_deck_pitch_key, 0, 127, ZRControlSide::Midi));
       },
       48, 1200, 1, "+12.00"},
      {"script",
       [](CountingTable&) {
         EXPECT_TRUE(moveDeckControlAsController(ACT_deck_pitch_key, 0, 0, ZRControlSide::Script));
       },
       -48, -1200, 1, "-12.00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.side);
    table->keyMoves = 0;
    const int labelsBefore = table->get(ACT_deck_pitch_key_label, 0).captionWrites;
    r.move(*table);
    EXPECT_EQ(deckKeyControl(0).value(), r.slider);
    EXPECT_EQ(table->getPos(ACT_deck_pitch_key, 0, 0), r.slider);
    EXPECT_EQ(table->keyMoves, r.keyMoves);
    EXPECT_EQ(deckA->GetPitchKey(), r.cents);
    EXPECT_EQ(table->caption(ACT_deck_pitch_key_label, 0), r.text);
    EXPECT_EQ(table->get(ACT_deck_pitch_key_label, 0).captionWrites - labelsBefore, 1);
  }
  EXPECT_FALSE(moveDeckControlAsController(ACT_deck_volume, 0, 0, ZRControlSide::Midi));
  EXPECT_FALSE(moveDeckControlAsController(ACT_deck_pitch_key, 2, 0, ZRControlSide::Midi));
}

}  // namespace
