// The application end to end, as a user meets it: the real orvel program on a display of its own, with a
// fresh home folder in which the user once chose the "File output" sound device (so everything the master
// plays lands in Recordings/File output.wav), driven only by real pointer and key events. The user opens
// the demo songs' folder in the browser tree, loads one song into each deck, sets the crossfader to the
// first deck, plays both, moves the crossfader across to the second deck, and quits with the window's
// close control. Then: the output holds the first song, then both, then the second, in that order; the
// library and the settings were saved; a screenshot shows the skin; a second start finds both again.
//
// The skin is laid out by constraints, so where its controls lie is asked of skin_rects, which lays the
// same skin out with the real loader at the window's real client size.
//
// ORVEL_E2E_SCREENSHOT=path keeps the screenshot of the running application (scripts/make-screenshot.sh
// makes the README's picture so).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "beat_steps.h"
#include "e2e_fixture.h"
#include "e2e_support.h"
#include "support/test_support.h"
#include "wav_tones.h"
#include "xwd_image.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

// How long each crossfader position is held.
constexpr int kHoldMs = 3000;

TEST_F(EndToEnd, ADjLoadsTwoDemoSongsPlaysThemAndCrossfadesFromOneToTheOther) {
  // ---- first start
  const std::optional<unsigned long> mainWindow = startWithFileOutput();
  ASSERT_TRUE(mainWindow);
  std::optional<Rect> window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  const std::string demoSongs = data + "DemoSongs";
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, demoSongs, layout));
  ASSERT_TRUE(waitForSkin(*window));

  phase("the main window is drawn");
  // ---- the browser tree's folder view down to the demo songs' folder; one song into each deck: select its
  // row, press the deck's load button
  ASSERT_TRUE(loadOneDemoSongIntoEachDeck(layout, *window));

  phase("both songs are loaded");
  // ---- the crossfader to deck A, both decks playing, then across to deck B. A press on the fader's
  // track brings its knob there; the drags stay on the track.
  const Rect fader = layout.node("crossfader", -1);
  const int faderY = window->y + fader.centerY();
  const int leftEnd = window->x + fader.x + 1, rightEnd = window->x + fader.x + fader.width - 2;
  const int middle = window->x + fader.centerX();
  desktop->drag(middle, faderY, leftEnd, faderY);
  clickControl(*desktop, layout, *window, "deck_playlive", 0);
  clickControl(*desktop, layout, *window, "deck_playlive", 1);
  sleepMs(kHoldMs);
  desktop->drag(leftEnd, faderY, middle, faderY);
  sleepMs(kHoldMs);
  // The running application as the user sees it.
  const RgbImage running = shot();
  desktop->drag(middle, faderY, rightEnd, faderY);
  sleepMs(kHoldMs);

  phase("the crossfader went across");
  // ---- the screenshot shows the skin, not a blank window
  const Rect onScreen{window->x, window->y, window->width, window->height};
  EXPECT_GT(distinctColours(running, onScreen), 200) << "the window looks blank";
  const RgbImage windowImage = crop(running, window->x, window->y, window->width, window->height);
  EXPECT_TRUE(writePng(home->path() + "/running.png", windowImage));
  if (const char* keep = std::getenv("ORVEL_E2E_SCREENSHOT"); keep != nullptr && *keep != '\0') {
    EXPECT_TRUE(writePng(keep, windowImage)) << "cannot write " << keep;
  }

  // ---- quit with the window's close control
  ASSERT_TRUE(quit(layout, *window));

  phase("the application ended");
  // ---- what the master played: deck A's song alone, both, deck B's alone
  std::vector<float> samples;
  int rate = 0;
  // The rows are in name order: "Morning Run" above "Night Drive".
  const std::vector<std::string> windows = heardSongs(&samples, &rate);
  ASSERT_GT(rate, 0);
  EXPECT_GT(samples.size(), static_cast<size_t>(rate) * 3 * kHoldMs / 1000) << "the output is too short";
  const std::vector<ToneRun> runs = toneRuns(windows, 5);
  const std::string told = describeRuns(runs);
  std::cout << "heard (A: Morning Run, 587.33 Hz, deck A; B: Night Drive, 440 Hz, deck B): " << told << "\n";
  ASSERT_EQ(foldRuns(windows, 5), (std::vector<std::string>{"A", "AB", "B"})) << told;
  // Each crossfader position was held for kHoldMs, and the second song sounded alone because the crossfader
  // moved: before the first song could have ended by itself. "Morning Run" lasts 22.5 s from its first
  // frame, so had it ended on its own the second song would sound alone from 22.5 s after it began; 1.5 s
  // spare for the 0.1 s windows and the decoder's delay. How soon before that depends only on how fast a
  // loaded machine carries out the presses and drags.
  for (const ToneRun& run : runs) EXPECT_GE(run.length / 10.0, kHoldMs / 1000.0 * 0.6) << run.label;
  EXPECT_LT((runs[2].start - runs[0].start) / 10.0, 21.0) << "the second song came alone too late";

  // ---- saved: the library with both songs, the settings with the device
  const std::string database = readText(data + "Database/database.xml");
  EXPECT_NE(database.find("Morning Run"), std::string::npos) << "database.xml:\n" << database.substr(0, 2000);
  EXPECT_NE(database.find("Night Drive"), std::string::npos);
  const std::string preferences = readText(data + "Settings/preferences.xml");
  EXPECT_NE(preferences.find("name=\"AudioDevice\" value=\"File output\""), std::string::npos) << preferences;
  EXPECT_GT(preferences.size(), std::string(kFileOutputPreferences).size())
      << "preferences.xml was not saved";

  phase("the files are checked");
  // ---- a second start finds the settings (the file device opens again and writes a new output file) and
  // the library (a search for one song's name finds it, and only it)
  fs::remove(data + "Recordings/File output.wav");
  const std::optional<unsigned long> again = start();
  ASSERT_TRUE(again);
  window = desktop->geometry(*again);
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitForSkin(*window));
  SkinLayout second;
  ASSERT_TRUE(layoutFor(*window, "", second));
  clickControl(*desktop, second, *window, "et_search");
  desktop->type("Night Drive");
  desktop->key("Return");
  EXPECT_TRUE(waitForRows(second, *window, 1, 15000)) << "the search in the library";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(data + "Recordings/File output.wav") && std::chrono::steady_clock::now() < deadline)
    sleepMs(200);
  EXPECT_TRUE(fs::exists(data + "Recordings/File output.wav")) << "the file device was not chosen again";
  phase("the second start found the library");
  ASSERT_TRUE(quit(second, *window));
  phase("the second run ended");
  const std::string databaseAfter = readText(data + "Database/database.xml");
  EXPECT_NE(databaseAfter.find("Morning Run"), std::string::npos);
  EXPECT_NE(databaseAfter.find("Night Drive"), std::string::npos);
}

// The README's run command on a machine without a sound card: the window opens with the skin, the sound
// goes to "Null output", the log says so once, not once per attempt or per setting, and the user is told in
// a box (closed by the start).
TEST_F(EndToEnd, AFirstStartWithoutASoundCardPlaysIntoTheNullOutputAndSaysSoOnce) {
  Rect window;
  SkinLayout layout;
  ASSERT_TRUE(startWithLayout(window, layout));
  ASSERT_TRUE(quit(layout, window));
  const std::string log = readText(logPath());
  size_t said = 0;
  for (size_t at = log.find("'Null output'"); at != std::string::npos; at = log.find("'Null output'", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << log;
  EXPECT_NE(log.find("sound device 'Null output' chosen"), std::string::npos);
  EXPECT_NE(log.find("error: No sound device was found, so nothing can be heard"), std::string::npos);
  EXPECT_FALSE(fs::exists(data + "Recordings/File output.wav"));
  EXPECT_NE(readText(data + "Settings/preferences.xml").find("name=\"AudioDevice\" value=\"Null output\""),
            std::string::npos);
}

// A shader chosen in an earlier session plays on the video output at the next start, moving with the
// master even while no deck has a video, and stays chosen.
TEST_F(EndToEnd, AChosenShaderPlaysOnTheVideoOutput) {
  fs::create_directories(data + "Shaders");
  fs::copy_file(orvel_test::sourceFile("resources/shaders/glsl/bass_rings.frag"),
                data + "Shaders/bass_rings.frag");
  const std::string list =
      "<shaders version=\"1\" currentShader=\"0\">\n"
      "<shader shaderID=\"orvel-bass-rings\" name=\"Bass Rings\" filename=\"bass_rings.frag\" />\n"
      "</shaders>\n";
  ASSERT_TRUE(writeText(data + "Shaders/shaders.xml", list));

  unsigned long mainWindow = 0, video = 0;
  ASSERT_TRUE(startWithVideoWindow("\t<pref name=\"AudioDevice\" value=\"File output\" type=\"3\" />\n",
                                   mainWindow, video));
  // The rings run outwards with the time: two pictures a moment apart differ, and each has many colours.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int colours = 0;
  bool moved = false;
  std::vector<uint8_t> before;
  while (std::chrono::steady_clock::now() < deadline && !(colours > 50 && moved)) {
    const std::optional<Rect> area = desktop->geometry(video);
    ASSERT_TRUE(area);
    const RgbImage image = shot();
    colours = distinctColours(image, *area);
    std::vector<uint8_t> pixels;
    for (int y = area->y + area->height / 4; y < area->y + area->height * 3 / 4; y += 7)
      for (int x = area->x + area->width / 4; x < area->x + area->width * 3 / 4; x += 7) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
        const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
        pixels.insert(pixels.end(), image.rgb.begin() + i, image.rgb.begin() + i + 3);
      }
    moved = moved || (!before.empty() && pixels != before);
    before = pixels;
    sleepMs(300);
  }
  EXPECT_GT(colours, 50) << "the shader's rings on the video output";
  EXPECT_TRUE(moved) << "the picture moves";
  phase("the shader plays");

  ASSERT_TRUE(quitWithVideoWindow(mainWindow));
  EXPECT_NE(readText(data + "Shaders/shaders.xml").find("currentShader=\"0\""), std::string::npos);
}

// A user starts the program and opens the video window with its button: the video output shows the shipped
// overlay, the half-transparent white name in its bottom right corner, with no track playing; the list is
// saved back to its file at the end.
TEST_F(EndToEnd, TheVideoWindowShowsTheShippedOverlay) {
  unsigned long mainWindow = 0, video = 0;
  ASSERT_TRUE(startWithVideoWindow("", mainWindow, video));

  // The picture above the window's full-screen button: its right half holds the name, its left half not.
  int shown = 0, elsewhere = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    const std::optional<Rect> area = desktop->geometry(video);
    ASSERT_TRUE(area);
    const int top = area->y + area->height / 2, bottom = area->y + area->height * 3 / 4 + 20;
    const RgbImage image = shot();
    shown = greyPixels(image, Rect{area->x + area->width / 2, top, area->width / 2, bottom - top}, 90, 170);
    elsewhere = greyPixels(image, Rect{area->x, area->y, area->width / 2, area->height / 2}, 90, 170);
    if (shown >= 20) break;
    sleepMs(300);
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_GE(shown, 20) << "the shipped overlay on the video output";
  EXPECT_LT(elsewhere, 5) << "the overlay is in its corner only";
  phase("the overlay shows");

  ASSERT_TRUE(quitWithVideoWindow(mainWindow));
  EXPECT_NE(readText(data + "Overlays/default.xml").find("nametext=\"Orvel\""), std::string::npos);
}

// The default sampler bank at a first start, kept across the close, and slot 1 pressed with a real click
// while both decks stand still: the output holds the slot's sound once, as long as the sample, after the
// click.
TEST_F(EndToEnd, TheFirstSamplerSlotsPadPlaysItsDefaultSampleIntoTheOutput) {
  // ---- a first start: the default bank fills the slots, and the close keeps it in the settings
  const std::string horn = "opening '" + data + "Samples/Air Horn.wav'";
  std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  std::optional<Rect> window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitForSkin(*window));
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, "", layout));
  ASSERT_TRUE(waitForLog(horn, 15000)) << "slot 1's sample was not loaded";
  ASSERT_TRUE(quit(layout, *window));
  phase("the first run ended");
  const std::string bank = readText(data + "Settings/sampler.xml");
  EXPECT_NE(bank.find("index=\"1\" file=\"" + data + "Samples/Air Horn.wav\""), std::string::npos)
      << "sampler.xml after the close:\n"
      << bank;

  // ---- the user chooses the file device; the next start takes slot 1 from the saved bank
  std::string preferences = readText(data + "Settings/preferences.xml");
  const std::string nullDevice = "name=\"AudioDevice\" value=\"Null output\"";
  const size_t at = preferences.find(nullDevice);
  ASSERT_NE(at, std::string::npos) << preferences;
  preferences.replace(at, nullDevice.size(), "name=\"AudioDevice\" value=\"File output\"");
  ASSERT_TRUE(writeText(data + "Settings/preferences.xml", preferences));
  const std::string output = data + "Recordings/File output.wav";

  mainWindow = start();
  ASSERT_TRUE(mainWindow);
  window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitForSkin(*window));
  window = settledGeometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout second;
  ASSERT_TRUE(layoutFor(*window, "", second));
  ASSERT_TRUE(waitForLog(horn, 15000)) << "slot 1's sample was not loaded";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(output) && std::chrono::steady_clock::now() < deadline) sleepMs(200);
  ASSERT_TRUE(fs::exists(output)) << "the file device did not open";
  // Let the silence run a while, so that the sound cannot be the start's; what is on disk at the click
  // is before it.
  sleepMs(1500);
  std::vector<float> before;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(readWavMono(output, before, rate, &error)) << error;
  const auto [padX, padY] = slotPadOnScreen(second, *window);
  ASSERT_GE(padX, 0) << "slot 1's pad is not on screen";
  desktop->click(padX, padY);
  phase("slot 1's pad was pressed");
  std::cout << "the window at " << window->x << "," << window->y << " size " << window->width << "x"
            << window->height << "; the pad pressed at " << padX << "," << padY << "\n";
  // Until the sound has come and gone on disk (the program may be slow on a loaded machine).
  const auto heardBy = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  std::vector<float> sofar;
  while (std::chrono::steady_clock::now() < heardBy) {
    sleepMs(300);
    if (!readWavMono(output, sofar, rate, &error) || rate <= 0) continue;
    const double loudest = loudestWindowRms(sofar, rate);
    if (loudest < 0.01) continue;
    const auto stretches = soundingStretches(sofar, rate, loudest / 10);
    if (!stretches.empty() && stretches.back().second + rate / 2 < sofar.size()) break;
  }
  ASSERT_TRUE(quit(second, *window));
  phase("the second run ended");

  std::vector<float> samples;
  ASSERT_TRUE(readWavMono(output, samples, rate, &error)) << error;
  ASSERT_GT(rate, 0);
  std::vector<float> sample;
  int sampleRate = 0;
  ASSERT_TRUE(readWavMono(data + "Samples/Air Horn.wav", sample, sampleRate, &error)) << error;
  const double sampleSeconds = static_cast<double>(sample.size()) / sampleRate;

  const double loudest = loudestWindowRms(samples, rate);
  ASSERT_GT(loudest, 0.01) << "the output is silent";
  const auto stretches = soundingStretches(samples, rate, loudest / 10);
  std::ostringstream told;
  for (const auto& [from, end] : stretches)
    told << static_cast<double>(from) / rate << " s to " << static_cast<double>(end) / rate << " s; ";
  std::cout << "sounding (the click at " << static_cast<double>(before.size()) / rate << " s): " << told.str()
            << "\n";
  ASSERT_EQ(stretches.size(), 1u) << "the slot's sound, once, and silence else: " << told.str();
  const auto [from, end] = stretches.front();
  EXPECT_GE(from, before.size()) << "the sound began before the click";
  EXPECT_LT(static_cast<double>(from - std::min(from, before.size())) / rate, 6.0) << "the sound came late";
  const double seconds = static_cast<double>(end - from) / rate;
  EXPECT_GT(seconds, sampleSeconds * 0.7) << told.str();
  EXPECT_LT(seconds, sampleSeconds * 1.3) << told.str();
  // Its pitch: the sample's, not a click or the start of something else.
  const double heard = crossingsPerSecond(samples, from, end, rate);
  const double shipped = crossingsPerSecond(sample, 0, sample.size(), sampleRate);
  EXPECT_NEAR(heard, shipped, shipped * 0.05) << "crossings per second heard and in the sample";
  EXPECT_NE(readText(data + "Settings/sampler.xml").find("Air Horn.wav"), std::string::npos);
}

// Both decks playing scroll their waveforms; the window moves the strips' pixels and draws only their new
// columns. Once both decks are paused, the window shows what drawing it whole shows: unmapped and mapped
// again, it is drawn whole, and the waveforms' pixels are the same as before. The tracks are long enough
// that no end-of-track warning flashes the waveforms (which draws them whole).
TEST_F(EndToEnd, ScrolledWaveformsShowWhatDrawingTheWindowWholeShows) {
  const std::string set = home->path() + "/Music/Set";
  fs::create_directories(set);
  for (const auto& [name, bpm] : {std::pair{"Alpha Beat", 120.0}, std::pair{"Bravo Beat", 126.0}}) {
    StepTrack track;
    track.bpm = bpm;
    track.seconds = 90;
    ASSERT_TRUE(orvel_test::writeWav16(set + "/" + name + ".wav", renderStepTrack(track, 44100), 2, 44100));
  }
  const std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  const std::optional<Rect> window = settledGeometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, set, layout));
  ASSERT_TRUE(waitForSkin(*window));
  ASSERT_TRUE(loadOneDemoSongIntoEachDeck(layout, *window));
  for (int deck = 0; deck < 2; ++deck) clickControl(*desktop, layout, *window, "deck_playlive", deck);
  sleepMs(2500);
  for (int deck = 0; deck < 2; ++deck) clickControl(*desktop, layout, *window, "deck_playlive", deck);
  sleepMs(1000);
  const RgbImage scrolled = shot();
  ASSERT_TRUE(desktop->unmapAndMap(*mainWindow));
  sleepMs(1500);
  const RgbImage whole = shot();
  for (int deck = 0; deck < 2; ++deck) {
    SCOPED_TRACE(deck);
    const Rect strip = layout.node("sd_deck", deck);
    ASSERT_GT(strip.width, 100);
    const RgbImage before =
        crop(scrolled, window->x + strip.x, window->y + strip.y, strip.width, strip.height);
    const RgbImage after = crop(whole, window->x + strip.x, window->y + strip.y, strip.width, strip.height);
    EXPECT_GT(distinctColours(before, {0, 0, before.width, before.height}), 8) << "no waveform showed";
    int differing = 0;
    for (size_t i = 0; i < before.rgb.size() && i < after.rgb.size(); ++i)
      differing += before.rgb[i] != after.rgb[i];
    EXPECT_EQ(differing, 0);
  }
  ASSERT_TRUE(quit(layout, *window));
}

}  // namespace
