// Each setting's change reaching its reaction: a table of settings and the effect each one has on the
// engine, the dialog and the values the actions read; the restart message only for the user's own changes;
// changes made on another thread applied on the main thread, in order.

#include "main_dj/settings_reactions.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/stattext.h>

#include <chrono>
#include <functional>
#include <thread>

#include "actions_dj/action_controls.h"
#include "actions_dj/background_analysis.h"
#include "actions_dj/player_actions.h"
#include "actions_dj/settings_mirrors.h"
#include "actions_dj/test_node_table.h"
#include "common/action_ids.h"
#include "database/zr_database.h"
#include "dsp/engine/effect_dynamics.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_batch_audio_detection.h"
#include "dsp/engine/zr_simple_mix_zone.h"
#include "main_dj/zr_shell.h"
#include "main_window_rig.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "shell_engine_rig.h"
#include "support/log_capture.h"
#include "video_mixing/zr_video_output.h"

using orvel_test::LogCapture;
using orvel_test::ShellRig;
using orvel_test::ShellSandbox;
using Source = ZRPreferences::NotificationSource;

namespace {

// Returns the control's label as UTF-8, or the marker "<no control>" when no static text has that
// id, so a missing control fails the comparison with a readable value instead of dereferencing
// null.
std::string label(int id) {
  auto* text = ShellRig::control<wxStaticText>(id);
  return text != nullptr ? std::string(text->GetLabel().utf8_str()) : "<no control>";
}

// The failure message names the control id, the shown text and the expected text, so a failing
// table row says which label was off and what it read.
testing::AssertionResult labelIs(int id, const std::string& expected) {
  const std::string shown = label(id);
  if (shown == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "control " << id << " shows '" << shown << "', not '" << expected
                                     << "'";
}

// Both decks answer the same.
testing::AssertionResult bothDecks(const std::function<bool(CSoundSource*)>& test) {
  // Checks deck 0, then deck 1, and stops at the first that fails. Both decks must exist, which
  // EngineObjects ensures, because a null deck is passed straight to the test.
  for (int deck = 0; deck < 2; ++deck) {
    if (!test(theEngine().decks[deck])) return testing::AssertionFailure() << "deck " << deck;
  }
  return testing::AssertionSuccess();
}

// The description becomes the failure message only; a success carries no text.
testing::AssertionResult truth(bool value, const char* what) {
  return value ? testing::AssertionSuccess() : testing::AssertionFailure() << what;
}

// One setting write and the check run right after it. Rows run in table order against one running
// shell, so each row sees the state the earlier rows left.
struct ReactionRow {
  const char* key;
  int value;
  std::function<testing::AssertionResult()> effect;
};

using SettingsReactions = orvel_test::ShellRigTest;

// The engine objects the reactions act on, besides the mixer and the output of the rig.
struct EngineObjects {
  // Built before rig->start() in each test that uses it, so the reactions run by the start find
  // the decks, the filler player and the background analysis in place.
  EngineObjects() {
    const ZRString stripes(theShell().theStripesDir);
    theEngine().decks[0] = new CSoundSource(0, stripes);
    theEngine().decks[1] = new CSoundSource(1, stripes);
    theEngine().fillerPlayer =
        new ZRSimpleMixZone(FillerPlayerGetNextFileCallback, 1.0f, false, -1, 1.5f, 0.5f);
    // The filler player's fader is read back by this channel index in the KSRFillerPlayerVolume
    // rows.
    theEngine().fillerPlayerChIndex = theEngine().mixer->AddMixerChannel(theEngine().fillerPlayer);
    theEngine().batchAudioDetection = new ZRBatchAudioDetection(stripes, false, true);
  }
  ~EngineObjects() {
    // The output is closed before what it plays goes.
    theEngine().audioOutput->updateAudioDevices(-1, -1, 0, nullptr, 0);
    // Each object is deleted and its slot reset to null, and the channel index to -1, so nothing
    // later in the run sees a dangling engine object.
    delete theEngine().batchAudioDetection;
    theEngine().batchAudioDetection = nullptr;
    delete theEngine().decks[0];
    delete theEngine().decks[1];
    theEngine().decks[0] = theEngine().decks[1] = nullptr;
    delete theEngine().fillerPlayer;
    theEngine().fillerPlayer = nullptr;
    theEngine().fillerPlayerChIndex = -1;
  }
};

}  // namespace

// Every write uses the program source, and its effect is checked on the next line, so this test
// depends on a program change reaching its reaction before setValue returns.
TEST_F(SettingsReactions, EachSettingReachesItsReaction) {
  EngineObjects engine;
  ASSERT_EQ(rig->start(), 1);

  // Repeated keys probe boundaries. For example, CrossfaderCurve reads "Soft" at 29, "Normal" from
  // 30 to 70, and "Hard" at 71. AutoMixLimitTrack steps by 30 s: 1 reads "30s" and 5 reads
  // "2m30s", while 0 reads "no limit". PitchRange 7 leaves the label empty.
  const ReactionRow rows[] = {
      {"AutoMixFadeTime", 60,
       [] {
         // The label is checked first, and the same call is repeated only to return its failure
         // message. A fade setting of 60 shows "6.0 s" and also sets the filler player's mix time
         // to 6.0.
         if (!labelIs(10056, "6.0 s")) return labelIs(10056, "6.0 s");
         return truth(theEngine().fillerPlayer->getMixer()->AutoMixGetMixTime() == 6.0f,
                      "filler crossfade 6 s");
       }},
      {"AutoMixFadeTime", 125, [] { return labelIs(10056, "12.5 s"); }},
      {"AutoMixLimitTrack", 0, [] { return labelIs(10059, "no limit"); }},
      {"AutoMixLimitTrack", 1, [] { return labelIs(10059, "30s"); }},
      {"AutoMixLimitTrack", 2, [] { return labelIs(10059, "1m0s"); }},
      {"AutoMixLimitTrack", 5, [] { return labelIs(10059, "2m30s"); }},
      {"PitchRange", 2, [] { return labelIs(10062, "8%"); }},
      {"PitchRange", 7, [] { return labelIs(10062, ""); }},
      {"CutoffFilter", 1, [] { return labelIs(10065, "LowPass"); }},
      {"CutoffFilter", 2, [] { return labelIs(10065, "LowPass && HighPass"); }},
      {"CutoffFilter", 3, [] { return labelIs(10065, "HighPass"); }},
      {"KeyStepperSemitone", 2, [] { return labelIs(10068, "Half semitone"); }},
      {"SamplerMode", 2, [] { return labelIs(10074, "Instant"); }},
      {"CrossfaderCurve", 29,
       [] {
         // Besides the label, the raw setting value becomes the mixer's curve start point.
         if (theEngine().mixer->GetCrossfaderCurveStartPoint() != 29)
           return truth(false, "mixer curve from 29");
         return labelIs(10071, "Soft");
       }},
      {"CrossfaderCurve", 30, [] { return labelIs(10071, "Normal"); }},
      {"CrossfaderCurve", 70, [] { return labelIs(10071, "Normal"); }},
      {"CrossfaderCurve", 71, [] { return labelIs(10071, "Hard"); }},
      {"DisableCrossfaderAndVolumes", 1,
       [] { return truth(theEngine().mixer->GetEnableCrossfaderAndVolume() == 0, "external"); }},
      {"DisableCrossfaderAndVolumes", 0,
       [] { return truth(theEngine().mixer->GetEnableCrossfaderAndVolume() == 1, "internal"); }},
      {"SearchInMiddleOfWords", 1,
       [] { return truth(ZRDatabase::getInstance()->getSearchInMiddleOfWords(), "search in words"); }},
      {"RemainingTime", 1,
       [] { return truth(cfg_elapsed_time_displays_remain.load() == 1, "remaining time"); }},
      {"ShadersOnTop", 1,
       [] {
         // Both the mirrored flag that actions read and the video output's own flag must follow
         // the setting.
         return truth(cfg_show_shaders_on_top.load() == 1 && getVideoOutputShaderOnTop(), "shaders on top");
       }},
      {"ShadersOnTop", 0,
       [] {
         return truth(cfg_show_shaders_on_top.load() == 0 && !getVideoOutputShaderOnTop(), "shader in place");
       }},
      {"VideoEnabled", 1, [] { return truth(cfg_enable_video_mixing_window.load() == 1, "video window"); }},
      {"UseSteadyBpmDetection", 0,
       [] {
         // The loop clears this flag before each row, so finding it set proves that this reaction
         // told the background analysis.
         if (!updateBatchAudioDetection.load()) return truth(false, "background analysis told");
         return bothDecks([](CSoundSource* d) { return !d->getSteadyBpmDetectionMode(); });
       }},
      {"DetectMusicalKey", 1,
       [] {
         if (!batchDetectMusicalKeyRequested()) return truth(false, "background analysis");
         return bothDecks([](CSoundSource* d) { return d->getDetectMusicalKey(); });
       }},
      {"UseAutoCueing", 0, [] { return bothDecks([](CSoundSource* d) { return !d->getAutoCueEnabled(); }); }},
      {"UseSoftAutoCueDetection", 1,
       [] {
         return bothDecks([](CSoundSource* d) {
           // a starts false and comes back true only if the getter wrote it. The soft mode gives
           // -48 for both the in and the out threshold.
           bool a = false;
           float in = 0, out = 0;
           d->getAutoCueDetectParams(a, in, out);
           return a && in == -48.0f && out == -48.0f;
         });
       }},
      {"UseSoftAutoCueDetection", 0,
       [] {
         return bothDecks([](CSoundSource* d) {
           // a starts true here, so a false result proves it was written. Turning soft detection
           // off gives -10 in and -12 out.
           bool a = true;
           float in = 0, out = 0;
           d->getAutoCueDetectParams(a, in, out);
           return !a && in == -10.0f && out == -12.0f;
         });
       }},
      {"UseSlipModeForLoops", 1,
       [] { return bothDecks([](CSoundSource* d) { return d->getLoopMode() == 1; }); }},
      {"ShowHints", 0, [] { return truth(!shellNodeManager()->showHints, "hints off"); }},
      {"ShowHints", 1, [] { return truth(shellNodeManager()->showHints, "hints on"); }},
      {"KSRFillerPlayerVolume", 0,
       [] {
         // Volume 0 must put the filler channel's fader below -100, and 127 must put it above -0.5
         // (the next row).
         return truth(theEngine().mixer->GetChannelFader(theEngine().fillerPlayerChIndex) < -100.0f,
                      "filler silent");
       }},
      {"KSRFillerPlayerVolume", 127,
       [] {
         return truth(theEngine().mixer->GetChannelFader(theEngine().fillerPlayerChIndex) > -0.5f,
                      "filler at full volume");
       }},
      {"KSREnableFillerPlayer", 0, [] { return truth(!fillerPlayerOn.load(), "filler stopped"); }},
  };
  for (const ReactionRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.key << " = " << row.value);
    // Resets the two flags that rows check for a change. Without this, a row could pass on a value
    // left by an earlier row rather than on its own reaction.
    updateBatchAudioDetection.store(false);
    fillerPlayerOn.store(true);
    theEngine().preferences->setValue(row.key, row.value, 0, ZRPreferences::NotificationProgram);
    EXPECT_TRUE(row.effect());
  }
}

// What a setting shows in the skin: every reaction writes its controls through the actions' view, so a
// view installed here sees the range, position, switch, caption, table or browser state each one sets.
TEST_F(SettingsReactions, SettingsReachTheirControls) {
  // The engine objects again come first, so the reactions at start-up and in the rows have decks
  // to act on.
  EngineObjects engine;
  ASSERT_EQ(rig->start(), 1);
  // The test table becomes the actions' control view. get(action, deck) returns what reactions
  // last wrote for that action and deck, with -1 for controls not tied to a deck.
  auto table = std::make_shared<orvel_test::TestNodeTable>();
  installActionControls(table);
  using Control = orvel_test::TestNodeTable::Control;
  struct Row {
    const char* key;
    int value;
    int action, deck;
    std::function<bool(const Control&)> shows;
    const char* what;
  };
  // Predicate builders: range matches a control's minimum and maximum; on matches its switch
  // state.
  auto range = [](int minimum, int maximum) {
    return [=](const Control& c) { return c.minimum == minimum && c.maximum == maximum; };
  };
  auto on = [](bool state) { return [=](const Control& c) { return c.switched == state; }; };
  // PitchRange 1 gives ±400 and 6 gives ±5000, while 9 falls back to ±1600. CutoffFilter 3 also
  // moves the control's position to 0, the bottom of its 0..63 range.
  const Row rows[] = {
      {"PitchRange", 1, ACT_deck_pitch, 0, range(-400, 400), "pitch +-4%"},
      {"PitchRange", 6, ACT_deck_pitch, 1, range(-5000, 5000), "pitch +-50%"},
      {"PitchRange", 9, ACT_deck_pitch, 0, range(-1600, 1600), "pitch default +-16%"},
      {"CutoffFilter", 2, ACT_deck_cutoff_filter, 0, range(-64, 63), "cut-off both ways"},
      {"CutoffFilter", 1, ACT_deck_cutoff_filter, 1, range(-64, 0), "cut-off low pass"},
      {"CutoffFilter", 3, ACT_deck_cutoff_filter, 0,
       [](const Control& c) { return c.minimum == 0 && c.maximum == 63 && c.position == 0; },
       "high pass at 0"},
      {"CrossfaderCurve", 80, ACT_cf_curve, -1, [](const Control& c) { return c.position == 80; }, "curve"},
      {"CrossfaderCurve", 80, ACT_cf_curve_val, -1, [](const Control& c) { return c.caption == "Hard"; },
       "curve text"},
      {"AutoMixFadeTime", 60, ACT_cfg_automix_duration_value, -1,
       [](const Control& c) { return c.caption == "6.0 s"; }, "fade text"},
      {"KSRFillerPlayerVolume", 100, ACT_filler_player_volume, -1,
       [](const Control& c) { return c.position == 100; }, "filler volume"},
      {"UseSlipModeForLoops", 1, ACT_deck_loop_mode, 1, on(true), "slip on"},
      {"UseSlipModeForLoops", 0, ACT_deck_loop_mode, 0, on(false), "slip off"},
      {"KeyLockA", 1, ACT_deck_key_lock, 0,
       [](const Control& c) { return c.switched && theEngine().decks[0]->GetMasterTempo() == 1; },
       "key lock A on"},
      {"KeyLockB", 1, ACT_deck_key_lock, 1, on(true), "key lock B on"},
      {"KeyLockB", 0, ACT_deck_key_lock, 1,
       [](const Control& c) { return !c.switched && theEngine().decks[1]->GetMasterTempo() == 0; },
       "key lock B off"},
      {"Limiter", 1, ACT_limiter, -1, on(true), "limiter on"},
      {"Random", 1, ACT_random, -1, on(true), "random on"},
      {"AutoMixOn", 1, ACT_autodj2, -1, on(true), "automix on"},
      {"UserInterfaceFontAdjust", 3, ACT_sidelist, -1, [](const Control& c) { return c.tableFont == 3; },
       "font"},
      {"UserInterfaceDisplayModeSideList", 2, ACT_sidelist, -1,
       [](const Control& c) { return c.tableMode == 2; }, "side list mode"},
      {"BrowserExpandedFavorites", 1, ACT_browser, -1,
       [](const Control& c) { return c.expanded.count(2) == 1 && c.expanded.at(2); }, "favourites open"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.key << " = " << row.value << ": " << row.what);
    theEngine().preferences->setValue(row.key, row.value, 0, ZRPreferences::NotificationProgram);
    EXPECT_TRUE(row.shows(table->get(row.action, row.deck)));
  }
  // Removes the table before it goes out of scope, so later writes do not land in a freed view.
  installActionControls(nullptr);
}

// The write comes from the skin source, and the limiter's state changes only when the running
// device processes its next buffer. The check therefore polls instead of reading once.
TEST_F(SettingsReactions, TheLimiterSwitchesAtTheNextBuffer) {
  ASSERT_EQ(rig->start(), 1);
  // Without a running device, no buffer would pass and the limiter state would never change.
  ASSERT_TRUE(theEngine().audioOutput->getDevice()->isRunning());
  auto limiterRuns = [](bool on) {
    // Polls every 5 ms for up to 2 s, then reports the final state, so a slow audio thread fails
    // only after the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (theEngine().audioOutput->getLimiter()->isRunning() != on &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return theEngine().audioOutput->getLimiter()->isRunning() == on;
  };
  theEngine().preferences->setValue("Limiter", 1, 0, ZRPreferences::NotificationSkin);
  EXPECT_TRUE(limiterRuns(true));
  theEngine().preferences->setValue("Limiter", 0, 0, ZRPreferences::NotificationSkin);
  EXPECT_TRUE(limiterRuns(false));
}

TEST_F(SettingsReactions, TheRestartMessageIsOnlyForTheUsersOwnChange) {
  ASSERT_EQ(rig->start(), 1);
  // The capture starts after the start-up, so any log lines written during start-up are not
  // counted.
  LogCapture log;
  const char* message = "You must restart the app before this setting will take effect";
  theEngine().preferences->setValue("DisablePulselocker", 0, 0, ZRPreferences::NotificationLoaded);
  theEngine().preferences->setValue("DisableGalaTune", 0, 0, ZRPreferences::NotificationProgram);
  EXPECT_EQ(log.count(message), 0);
  // Loaded and program writes log nothing; a dialog write and a skin write each log the message
  // once.
  theEngine().preferences->setValue("DisablePulselocker", 0, 0, ZRPreferences::NotificationDialog);
  theEngine().preferences->setValue("DisableGalaTune", 0, 0, ZRPreferences::NotificationSkin);
  EXPECT_EQ(log.count(message), 2);
  // A further dialog write to the same key, now to 1, leaves the count at two.
  theEngine().preferences->setValue("DisablePulselocker", 1, 0, ZRPreferences::NotificationDialog);
  EXPECT_EQ(log.count(message), 2);
}

TEST_F(SettingsReactions, ChangesFromAnotherThreadAreAppliedOnTheMainThreadInOrder) {
  ASSERT_EQ(rig->start(), 1);
  // Stands in for a skin control moved off the main thread: five limit values, then the curve, all
  // from the skin source.
  std::thread render([] {
    // As a skin control moved by MIDI would, on the render thread.
    for (int value = 1; value <= 5; ++value) {
      theEngine().preferences->setValue("AutoMixLimitTrack", value, 0, ZRPreferences::NotificationSkin);
    }
    theEngine().preferences->setValue("CrossfaderCurve", 80, 0, ZRPreferences::NotificationSkin);
  });
  // Joining ensures every write has been made before the main thread checks anything, so the "no
  // limit" check shows nothing was applied yet.
  render.join();
  // Nothing toolkit-side has happened on the other thread; the main thread's next pass applies it all.
  EXPECT_TRUE(labelIs(10059, "no limit"));
  // The curve was written last, and changes are applied in order. Once the curve label reads
  // "Hard", the limit label must already show the last of the five values (5, "2m30s"), not an
  // earlier one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (label(10071) != "Hard" && std::chrono::steady_clock::now() < deadline) wxTheApp->Yield(true);
  EXPECT_TRUE(labelIs(10059, "2m30s"));
  EXPECT_TRUE(labelIs(10071, "Hard"));
  EXPECT_EQ(theEngine().mixer->GetCrossfaderCurveStartPoint(), 80);
}

// Pitch settings 1 to 6 map to ranges 400 to 5000, and 0 and 7 fall back to 1600. Cutoff setting 1
// gives low-pass only (-64..0) and 3 gives high-pass only (0..63), while 2 and the unknown 9 give
// both ways.
TEST(SettingRanges, PitchAndCutoffRangesFromTheirSettings) {
  const int pitch[][2] = {{1, 400},  {2, 800},  {3, 1600}, {4, 2400},
                          {5, 3200}, {6, 5000}, {0, 1600}, {7, 1600}};
  for (const auto& row : pitch) EXPECT_EQ(pitchRangeFromSetting(row[0]), row[1]) << row[0];
  const int cutoff[][3] = {{1, -64, 0}, {2, -64, 63}, {3, 0, 63}, {9, -64, 63}};
  for (const auto& row : cutoff) {
    int minimum = 0, maximum = 0;
    cutoffRangeFromSetting(row[0], minimum, maximum);
    EXPECT_EQ(minimum, row[1]) << row[0];
    EXPECT_EQ(maximum, row[2]) << row[0];
  }
}
