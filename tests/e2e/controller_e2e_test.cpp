// A MIDI controller on JACK, end to end: a JACK MIDI client on the private dummy server stands in for a
// controller whose ports carry the name the shipped generic script asks for. The running program binds the
// script to it; the controller's keys then play both decks, its crossfader control moves the mix from
// deck A to deck B, and its play LED answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/jack_dummy_server.h"
#include "support/jack_midi_peer.h"
#include "wav_tones.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

// How long each crossfader position is held.
constexpr int kHoldMs = 3000;
// The generic script's mapping: channel 1 is deck A, channel 2 deck B.
constexpr unsigned char kNotePlay = 16;
constexpr unsigned char kControlCrossfader = 8;

using Message = std::vector<unsigned char>;

// The play LED of deck (0 or 1) as the script sends it: its note on its channel, 127 lit, 0 dark.
bool isPlayLed(const Message& m, int deck, unsigned char velocity) {
  return m == Message{static_cast<unsigned char>(0x90 + deck), kNotePlay, velocity};
}

TEST_F(EndToEnd, AJackMidiControllerPlaysBothDecksAndCrossfadesThroughTheShippedScriptWithItsPlayLed) {
  orvel_test::JackDummyServer server(48000, 256);
  if (!server.running()) GTEST_SKIP() << "no JACK server can run here: " << server.failure();
  orvel_test::JackMidiPeer keys, leds;
  ASSERT_TRUE(keys.open(server.name(), "controller-keys", "Generic MIDI Controller", "keys in"));
  ASSERT_TRUE(leds.open(server.name(), "controller-leds", "leds out", "Generic MIDI Controller"));
  fs::create_directories(data + "Settings");
  ASSERT_TRUE(writeText(data + "Settings/preferences.xml", kFileOutputPreferences));

  // The program finds the private server through the environment the server object set here.
  const std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  const std::optional<Rect> window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, data + "DemoSongs", layout));
  ASSERT_TRUE(waitForSkin(*window));
  // The program asks who the controller is on its output; nobody answers, so the port's name binds the
  // script a few seconds later.
  const auto identityRequest = [](const Message& m) {
    return m == Message{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  };
  ASSERT_TRUE(leds.waitForReceived(30000, identityRequest)) << "the program did not open the controller";
  ASSERT_TRUE(keys.waitUntilOutputConnected(30000)) << "the program did not listen to the controller";
  phase("the program opened the controller");

  // One demo song into each deck, as a user loads them: "Morning Run" into A, "Night Drive" into B.
  ASSERT_GE(layout.browseClickX, 0);
  desktop->click(window->x + layout.browseClickX, window->y + layout.browseClickY);
  for (const std::string& key : layout.browseKeys) desktop->key(key);
  ASSERT_TRUE(waitForRows(layout, *window, 2, 15000)) << "the demo songs' folder in the track table";
  for (int deck = 0; deck < 2; ++deck) {
    const auto [rowX, rowY] = rowPoint(layout, "playlist", *window, deck);
    const Rect load = layout.node("deck_load", deck);
    desktop->click(rowX, rowY);
    desktop->click(window->x + load.centerX(), window->y + load.centerY());
    ASSERT_TRUE(waitForText(*window, layout.node("deck_titlename", deck), 20, 15000, "the deck's title"))
        << "deck " << deck;
  }
  phase("both decks are loaded");

  // The script's start lights the LEDs from the decks' state: deck A's play LED blinks while it is
  // loaded and stopped.
  ASSERT_TRUE(leds.waitForReceived(30000, [](const Message& m) { return isPlayLed(m, 0, 0); }))
      << "the script did not start";
  ASSERT_TRUE(leds.waitForReceived(5000, [](const Message& m) { return isPlayLed(m, 0, 127); }))
      << "deck A's play LED does not blink while it is loaded";

  // The crossfader to deck A, then the play key of each deck: deck A sounds alone.
  keys.send({0xB0, kControlCrossfader, 0});
  const size_t beforePlay = leds.received().size();
  for (unsigned char channel = 0; channel < 2; ++channel) {
    keys.send({static_cast<unsigned char>(0x90 + channel), kNotePlay, 127});
    keys.send({static_cast<unsigned char>(0x80 + channel), kNotePlay, 0});
  }
  phase("the controller pressed play on both decks");
  sleepMs(kHoldMs);
  // Then the crossfader across to deck B.
  keys.send({0xB0, kControlCrossfader, 127});
  sleepMs(kHoldMs);
  phase("the controller moved the crossfader across");

  // The LEDs answered the press: deck A's cue LED went dark (a playing deck is off its cue point), and from
  // then on its play LED, lit or blinking before, never went dark (a blink would) and ends lit.
  const std::vector<Message> answers = leds.received();
  size_t cueDark = answers.size();
  for (size_t i = beforePlay; i < answers.size() && cueDark == answers.size(); ++i)
    if (answers[i] == Message{0x90, 17, 0}) cueDark = i;
  ASSERT_LT(cueDark, answers.size()) << "deck A's cue LED did not answer the press";
  for (size_t i = cueDark; i < answers.size(); ++i)
    EXPECT_FALSE(isPlayLed(answers[i], 0, 0)) << "deck A's play LED went dark while the deck plays";
  for (size_t i = answers.size(); i-- > 0;) {
    if (isPlayLed(answers[i], 0, 0) || isPlayLed(answers[i], 0, 127)) {
      EXPECT_TRUE(isPlayLed(answers[i], 0, 127)) << "deck A's play LED is dark at the end";
      break;
    }
  }

  ASSERT_TRUE(quit(layout, *window));
  phase("the application ended");

  // What the master played: deck A's song alone, then deck B's alone.
  const std::vector<std::string> windows = heardSongs();
  const std::vector<ToneRun> runs = toneRuns(windows, 5);
  ASSERT_EQ(foldRuns(windows, 5), (std::vector<std::string>{"A", "B"})) << describeRuns(runs);
  for (const ToneRun& run : runs) EXPECT_GE(run.length / 10.0, kHoldMs / 1000.0 * 0.6) << describeRuns(runs);
}

}  // namespace
