// A user's sound system and MIDI controller, end to end, on the JACK rig: a private dummy server stands in
// for the sound card, which the program opens as its device, and a JACK MIDI client stands in for a
// controller whose ports carry the name the shipped generic script asks for. The running program binds the
// script to it; the controller's keys then play both decks, its crossfader control moves the mix from
// deck A to deck B, and its LEDs answer; the skin's MIDI control opens it anew. What reaches the server's
// speakers is what is checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "output_rig.h"
#include "wav_tones.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

// How long each crossfader position is held.
constexpr int kHoldMs = 3000;

TEST_F(EndToEnd, AJackMidiControllerPlaysBothDecksAndCrossfadesThroughTheShippedScriptWithItsPlayLed) {
  const std::unique_ptr<OutputRig> rig = makeRig("Jack", data, 300);
  std::string why;
  if (!rig->prepare(&why)) GTEST_SKIP() << why;
  RigController& controller = *rig->controller();
  fs::create_directories(data + "Settings");
  ASSERT_TRUE(writeText(data + "Settings/preferences.xml", preferencesWith(rig->preferenceLines())));

  // The program finds the private server through the environment the rig set here.
  const std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  const std::optional<Rect> window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  ASSERT_TRUE(rig->programStarted(30000)) << "the program opened no stream on the JACK server's device";
  EXPECT_EQ(rig->deviceProblem(logOfLatestStart()), "") << "the program does not play on the JACK device";
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, data + "DemoSongs", layout));
  ASSERT_TRUE(waitForSkin(*window));
  ASSERT_TRUE(controller.waitUntilBound(30000, &why)) << why;
  phase("the program opened the sound device and the controller");

  // One demo song into each deck, as a user loads them: "Morning Run" into A, "Night Drive" into B.
  ASSERT_GE(layout.browseClickX, 0);
  desktop->click(window->x + layout.browseClickX, window->y + layout.browseClickY);
  for (const std::string& key : layout.browseKeys) desktop->key(key);
  ASSERT_TRUE(waitForRows(layout, *window, 2, 15000)) << "the demo songs' folder in the track table";
  for (int deck = 0; deck < 2; ++deck) {
    const auto [rowX, rowY] = rowPoint(layout, "playlist", *window, deck);
    desktop->click(rowX, rowY);
    clickControl(*desktop, layout, *window, "deck_load", deck);
    ASSERT_TRUE(waitForText(*window, layout.node("deck_titlename", deck), 20, 15000, "the deck's title"))
        << "deck " << deck;
  }
  phase("both decks are loaded");

  // The script's start lights the LEDs from the decks' state: deck A's play LED blinks while it is
  // loaded and stopped.
  const auto ledSeen = [&](bool lit) {
    return orvel_test::waitFor(lit ? 5000 : 30000, [&] {
      const std::vector<RigController::Message> seen = controller.answers();
      return std::any_of(seen.begin(), seen.end(), [lit](const RigController::Message& m) {
        return RigController::isPlayLed(m, 0, lit);
      });
    });
  };
  ASSERT_TRUE(ledSeen(false)) << "the script did not start";
  ASSERT_TRUE(ledSeen(true)) << "deck A's play LED does not blink while it is loaded";

  // The crossfader to deck A, then the play key of each deck: deck A sounds alone.
  controller.crossfader(0);
  controller.pressPlay(0);
  controller.pressPlay(1);
  phase("the controller pressed play on both decks");
  // The LEDs answer the press: deck A's cue LED goes dark (a playing deck is off its cue point), and from
  // then on its play LED, lit or blinking before, never goes dark (a blink would) and is lit.
  EXPECT_TRUE(controller.waitForPlayingLeds(0, 10000, kHoldMs, true, &why)) << why;
  // Then the crossfader across to deck B.
  controller.crossfader(127);
  sleepMs(kHoldMs);
  phase("the controller moved the crossfader across");

  // The skin's MIDI control opens the controllers anew: the program asks the controller once more who it is.
  const auto identityRequests = [&] {
    const std::vector<RigController::Message> seen = controller.answers();
    return std::count_if(seen.begin(), seen.end(), &RigController::isIdentityRequest);
  };
  const auto askedBefore = identityRequests();
  clickControl(*desktop, layout, *window, "reload_midi");
  EXPECT_TRUE(orvel_test::waitFor(10000, [&] { return identityRequests() > askedBefore; }))
      << "the MIDI control did not open the controller again";
  phase("the MIDI control opened the controller again");

  ASSERT_TRUE(quit(layout, *window));
  phase("the application ended");

  // What reached the server's speakers: deck A's song alone, then deck B's alone.
  std::vector<float> heard;
  int rate = 0;
  ASSERT_TRUE(rig->heard(heard, rate, &why)) << why;
  const std::vector<std::string> windows = classifyWindows(heard, rate, kMorningRunHz, kNightDriveHz, 0.1);
  const std::vector<ToneRun> runs = toneRuns(windows, 5);
  ASSERT_EQ(foldRuns(windows, 5), (std::vector<std::string>{"A", "B"})) << describeRuns(runs);
  for (const ToneRun& run : runs) EXPECT_GE(run.length / 10.0, kHoldMs / 1000.0 * 0.6) << describeRuns(runs);
}

}  // namespace
