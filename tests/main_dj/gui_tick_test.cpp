// The GUI tick over a skin engine without a window: engine state reaches the nodes (sampler positions,
// background task texts, the clock), timers expire on their counters, and the one-time list set-up.

#include "main_dj/gui_tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actions_dj/action_controls.h"
#include "actions_dj/background_tasks_status.h"
#include "actions_dj/deck_cues.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/skin/zr_node_table_controls.h"
#include "actions_dj/zr_engine.h"
#include "codecs/zr_audio_recorder.h"
#include "common/action_ids.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_sampler_player.h"
#include "engine_nodes_fixture.h"
#include "gui_nodes/zr_node_back_image.h"
#include "gui_nodes/zr_node_browser.h"
#include "gui_nodes/zr_node_button.h"
#include "gui_nodes/zr_node_jog_wheel.h"
#include "gui_nodes/zr_node_play_live.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_text.h"
#include "main_dj/main_thread_messages.h"
#include "main_dj/shell_state.h"
#include "main_dj/zr_shell.h"
#include "soundio/zr_audio_multi_output.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace orvel_test {
namespace {

class GuiTick : public EngineNodesTest {
 protected:
  GuiTick() {
    resetGuiTickState();
    bindAll();
    // As the engine's creation does: the tick writes its texts through the actions' view of the skin.
    installActionControls(std::make_shared<ZRNodeTableControls>(manager.get()));
  }
  ~GuiTick() override { installActionControls(nullptr); }
  void ticks(int count, float dt = 0.02f) {
    for (int i = 0; i < count; i++) runGuiTick(manager.get(), dt);
  }
};

TEST_F(GuiTick, SamplerPositionsReachTheirSliders) {
  auto sampler = std::unique_ptr<ZRSamplerPlayer>(ZRSamplerPlayer::create(0));
  ASSERT_NE(sampler, nullptr);
  const int slot = sampler->getId();
  std::vector<float> samples(2 * 44100, 0.1f);
  ASSERT_TRUE(sampler->Open(samples.data(), 44100));
  // A quarter of the sample played (the audio thread's pull, made here).
  sampler->SetPlaying(1);
  std::vector<float> out(2 * 11025);
  sampler->GetSamples(out.data(), 11025);
  ticks(4);
  std::string name = "sampler" + std::to_string(slot + 1) + "_pos";
  for (int j = 0; j < 8; j++) {
    if (ZRSamplerPlayer::samplers[j].load() == sampler.get())
      name = "sampler" + std::to_string(j + 1) + "_pos";
  }
  EXPECT_EQ(node<ZRNodeSliderKnob>(name.c_str(), -1)->GetPos(), 250);
}

TEST_F(GuiTick, DecksWithoutTracksShowStoppedPlattersAndTheClockRuns) {
  node<ZRNodePlayLive>("deck_playlive", 1)->updateState(true);
  ticks(10);
  EXPECT_FALSE(node<ZRNodePlayLive>("deck_playlive", 1)->isPlaying());
  EXPECT_DOUBLE_EQ(node<ZRNodeJogWheel>("deck_wheel", 0)->angle.load(), 0.0);
  const std::string clock = node<ZRNodeText>("time", -1)->getCaption().utf8();
  ASSERT_EQ(clock.size(), 7u) << clock;  // "%I:%M%p", e.g. "07:05AM"
  EXPECT_EQ(clock[2], ':');
  // Nothing records: the recording time is empty.
  EXPECT_EQ(node<ZRNodeText>("record_time", -1)->getCaption().utf8(), "");
}

// The remaining-tasks text is handed over whole by the worker that sets it: a text longer than its 64
// bytes is cut on a character boundary, and a reader never sees half of one text and half of another.
TEST_F(GuiTick, BackgroundTaskTextsArriveWholeAndCut) {
  std::string longText;
  for (int i = 0; i < 40; i++) longText += "\xc3\xa9";  // 80 bytes
  setBackgroundTasksStatus(longText.c_str(), true);
  ticks(1);
  const std::string shown = node<ZRNodeText>("background_tasks_remaining", -1)->getCaption().utf8();
  EXPECT_EQ(shown, longText.substr(0, 62));
  EXPECT_GT(node<ZRNodeBackImage>("img_background_tasks_spinner", -1)->rotation.load(), 0.0f);

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); i++)
      setBackgroundTasksStatus(i % 2 ? "aaaaaaaaaaaaaaaaaaaa" : "bbbbbbbbbb", true);
  });
  char out[64];
  for (int i = 0; i < 20000; i++) {
    if (!takeBackgroundTasksMessage(out, sizeof out)) continue;
    const std::string s = out;
    ASSERT_TRUE(s == "aaaaaaaaaaaaaaaaaaaa" || s == "bbbbbbbbbb") << s;
  }
  stop.store(true);
  writer.join();
  setBackgroundTasksStatus("", false);
}

TEST_F(GuiTick, CueTimersExpireOnTheThirdCounterSixTick) {
  cuePointTimer[0][3].store(0);
  loopTimer[1][7].store(0);
  ticks(7);  // counter 6 once
  EXPECT_EQ(cuePointTimer[0][3].load(), 1);
  ticks(10);
  EXPECT_EQ(cuePointTimer[0][3].load(), 2);
  ticks(10);
  EXPECT_EQ(cuePointTimer[0][3].load(), -1);
  EXPECT_EQ(loopTimer[1][7].load(), -1);
}

// Each deck's pitch glides back to 0 on its own: deck B, near 0, is reset while deck A still glides from
// far away.
TEST_F(GuiTick, EachDecksSlowPitchResetEndsOnItsOwn) {
  TempDir dir;
  std::unique_ptr<CSoundSource> players[2];
  for (int d = 0; d < 2; d++) {
    players[d] = std::make_unique<CSoundSource>(d, ZRString(dir.file("Stripes")));
    theEngine().decks[d] = players[d].get();
  }
  auto* pitchA = node<ZRNodeSliderKnob>("deck_pitch", 0);
  auto* pitchB = node<ZRNodeSliderKnob>("deck_pitch", 1);
  ASSERT_NE(pitchA, nullptr);
  ASSERT_NE(pitchB, nullptr);
  pitchA->SetPos(500, false);
  pitchB->SetPos(15, false);
  slow_reset_pitch[0].store(1);
  slow_reset_pitch[1].store(1);
  ticks(20);  // two glide passes
  EXPECT_EQ(slow_reset_pitch[1].load(), 0) << "deck B waited for deck A";
  EXPECT_EQ(pitchB->GetPos(), 0);
  EXPECT_EQ(slow_reset_pitch[0].load(), 1);
  EXPECT_EQ(pitchA->GetPos(), 480);
  slow_reset_pitch[0].store(0);
  for (int d = 0; d < 2; d++) theEngine().decks[d] = nullptr;
}

TEST_F(GuiTick, TheListsAreSetUpOnceHalfASecondAfterStartUp) {
  LogCapture log;
  theShell().isFirstRun.store(true);
  theShell().addNewTracksTimer.store(0.0f);
  ticks(20);  // 0.4 s
  EXPECT_EQ(log.count("load default content"), 0);
  ticks(10);
  EXPECT_EQ(log.count("load default content"), 1);
  EXPECT_EQ(theShell().addNewTracksTimer.load(), -1.0f);
  ticks(50);
  EXPECT_EQ(log.count("load default content"), 1);
  // A first tick that comes late counts as one frame: the lists still get their frames first.
  theShell().addNewTracksTimer.store(0.0f);
  runGuiTick(manager.get(), 2.0f);
  EXPECT_EQ(log.count("load default content"), 1);
  ticks(30);
  EXPECT_EQ(log.count("load default content"), 2);
  theShell().isFirstRun.store(false);
}

// The side table's tabs show the list the table shows: the browser hands the table its list with its first
// frames, which on a busy machine come after the first ticks, and the selected look still follows.
TEST_F(GuiTick, TheSideTablesTabsFollowTheListItShows) {
  auto* sidelist = node<ZRNodePlaylist>("sidelist", -1);
  auto* browser = node<ZRNodeBrowser>("browser", -1);
  auto* automixTab = node<ZRNodeButton>("sidelist_automix_list", -1);
  auto* rotationTab = node<ZRNodeButton>("sidelist_rotation_list", -1);
  ASSERT_TRUE(sidelist && browser && automixTab && rotationTab);
  ZRList* automix = browser->getSpecialList(kSpecialAutomix);
  ZRList* rotation = browser->getSpecialList(kSpecialKaraokeRotation);
  ASSERT_TRUE(automix && rotation);
  ASSERT_EQ(sidelist->getList(), nullptr);
  ticks(3);
  EXPECT_FALSE(automixTab->isMouseOverBlocked());
  EXPECT_FALSE(rotationTab->isMouseOverBlocked());
  // The table takes a list handed to it with its next frame.
  sidelist->changeList(automix);
  sidelist->forceInitWhenNotVisible();
  ticks(1);
  EXPECT_TRUE(automixTab->isMouseOverBlocked());
  EXPECT_FALSE(rotationTab->isMouseOverBlocked());
  sidelist->changeList(rotation);
  sidelist->forceInitWhenNotVisible();
  ticks(1);
  EXPECT_FALSE(automixTab->isMouseOverBlocked());
  EXPECT_TRUE(rotationTab->isMouseOverBlocked());
}

// A track loaded into deck A through the user action: the tick brings its title, its times and its
// platter to the deck's controls, as the skin shows them.
TEST_F(GuiTick, ALoadedDecksTitleAndTimesReachItsCaptions) {
  TempDir dir;
  std::vector<int16_t> tone(2 * 44100 * 3);
  for (size_t i = 0; i < tone.size(); i++) tone[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
  const std::string path = dir.file("Tick Artist - Tick Title.wav");
  ASSERT_TRUE(writeWav16(path, tone, 2, 44100));
  auto deck = std::make_unique<CSoundSource>(0, ZRString(dir.file("Stripes")));
  theEngine().decks[0] = deck.get();
  installActionControls(std::make_shared<ZRNodeTableControls>(manager.get()));
  FDeck_LoadFile(ZRString(path), ZRString(), nullptr, 0, 0.0f);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline &&
         !(deck->isTrackReady() && deck->GetLoadingProgressPercent() >= 100)) {
    ticks(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ticks(20);
  EXPECT_EQ(node<ZRNodeText>("deck_titlename", 0)->getCaption().utf8(), "Tick Title");
  EXPECT_EQ(node<ZRNodeText>("deck_songname", 0)->getCaption().utf8(), "Tick Artist - Tick Title");
  EXPECT_EQ(node<ZRNodeText>("deck_remained", 0)->getCaption().utf8(), "00:03.0");
  EXPECT_EQ(node<ZRNodeText>("deck_elapsed", 0)->getCaption().utf8(), "00:00.0");
  // Deck B stays as the bindings left it.
  EXPECT_NE(node<ZRNodeText>("deck_titlename", 1)->getCaption().utf8(), "Tick Title");
  installActionControls(nullptr);
  theEngine().decks[0] = nullptr;
}

TEST(GuiTickWithoutWindow, RunsTheQueuesOnly) {
  resetGuiTickState();
  theShell().windowlessManager = nullptr;
  theShell().addNewTracksTimer.store(0.0f);
  for (int i = 0; i < 40; i++) updatingGUICallback(0.02f);
  EXPECT_EQ(theShell().addNewTracksTimer.load(), 0.0f);
  EXPECT_FLOAT_EQ(lastUpdatingGUICallback_dt.load(), 0.02f);
  resetGuiTickState();
}

}  // namespace
// A full disk during REC: the tick sees the failed recording and posts it to the main thread once, whose
// handler stops the recording, switches both record buttons off and tells the user; the file keeps what
// was written, with a header true to it.
TEST_F(GuiTick, RecordingThatCannotBeWrittenIsStoppedAndTheUserTold) {
  TempDir dir;
  const std::string path = dir.file("set.wav");
  ZRAudioMultiOutput output(nullptr, nullptr, nullptr, nullptr);
  theEngine().audioOutput = &output;
  {
    FileSizeLimit limit(44 + 30000 * 4);
    ASSERT_TRUE(limit.ok());
    ASSERT_TRUE(output.startRecording(path.c_str()));
    actionControls().setSwitched(ACT_recording, -1, true, false);
    actionControls().setSwitched(ACT_recording_audio, -1, true, false);
    const std::vector<float> block(2 * 4410, 0.25f);
    for (int i = 0; i < 300 && !output.isRecordingFailed(); ++i) {
      output.getRecorder()->putSamples(block.data(), 4410);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(output.isRecordingFailed());
  }
  ticks(10);
  EXPECT_TRUE(isRecordingWriteErrorPosted());
  EXPECT_TRUE(actionControls().getSwitched(ACT_recording_audio, -1));
  {
    LogCapture log;
    asyncInMainThreadFunctionCallback(kAsyncRecordingFailed, -1);
    EXPECT_EQ(log.count("error: The recording was stopped: the file '" + path + "' could not be written"), 1)
        << log.joined();
  }
  EXPECT_FALSE(isRecordingWriteErrorPosted());
  EXPECT_FALSE(output.getRecorder()->isRecording());
  EXPECT_FALSE(actionControls().getSwitched(ACT_recording, -1));
  EXPECT_FALSE(actionControls().getSwitched(ACT_recording_audio, -1));
  const std::string wav = readFile(path);
  ASSERT_EQ(wav.size(), 44u + 30000 * 4);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, wav.data() + 40, 4);
  EXPECT_EQ(dataBytes, 30000u * 4);
  // Handled: a second message finds nothing to stop and says nothing.
  LogCapture log;
  asyncInMainThreadFunctionCallback(kAsyncRecordingFailed, -1);
  EXPECT_EQ(log.count("The recording was stopped"), 0);
  theEngine().audioOutput = nullptr;
}

}  // namespace orvel_test
