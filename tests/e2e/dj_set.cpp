#include "dj_set.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "beat_steps.h"
#include "e2e_support.h"
#include "karaoke_records.h"
#include "support/media_encoder.h"
#include "support/test_support.h"
#include "support/timecode_synth.h"
#include "video_pictures.h"
#include "wav_tones.h"
#include "xdnd_drop.h"

namespace fs = std::filesystem;

namespace orvel_e2e {

namespace {

constexpr int kRate = 44100;

// The set's songs: beat tracks whose beats are tone bursts, each song in its own band so that the master
// tells which sounded when. Deck A's song steps up in pitch beat by beat (a loop and a jump show as beats
// that come back); the others keep one tone.
struct SetSong {
  const char* file;
  const char* muxer;    // nullptr: written as WAV here
  const char* encoder;  // FFmpeg's
  StepTrack track;
};
const SetSong kAlpha{"Alpha Steps.wav", nullptr, nullptr, {120.0, 0.1, 60.0, 300.0, 10.0, 0.2}};
// Deck B's song lasts past the slot's recording on a loaded machine too: at 60 s, synced to deck A's tempo
// it ended 56 s after its start, and a recording pressed late took the silence after it.
const SetSong kBravo{"Bravo Beat.aiff", "aiff", "pcm_s16be", {112.0, 0.2, 90.0, 4000.0, 0.0, 0.2}};
const SetSong kCello{"Cello Pulse.flac", "flac", "flac", {100.0, 0.1, 20.0, 2200.0, 0.0, 0.3}};
const SetSong kDelta{"Delta Drive.mp3", "mp3", "libmp3lame", {128.0, 0.1, 20.0, 2600.0, 0.0, 0.25}};
const SetSong kEcho{"Echo Run.ogg", "ogg", "libvorbis", {125.0, 0.1, 20.0, 3000.0, 0.0, 0.25}};
const SetSong* const kSongs[] = {&kAlpha, &kBravo, &kCello, &kDelta, &kEcho};
// Deck A's bursts are heard below 2 kHz, deck B's above 3.5 kHz.
constexpr double kAlphaBandTop = 2000, kBravoBandBottom = 3500;
// The sample the DJ drops on the second pad: a second of a steady tone, in a band of its own.
constexpr double kSampleHz = 5500;
constexpr double kSampleSeconds = 1.0;

std::string songMedia(const SetSong& song, const std::string& folder) {
  const std::vector<int16_t> pcm = renderStepTrack(song.track, kRate);
  const std::string path = folder + "/" + song.file;
  if (song.muxer == nullptr) return orvel_test::writeWav16(path, pcm, 2, kRate) ? "" : "cannot write " + path;
  return orvel_test::encodeAudio(path, song.muxer, song.encoder, pcm, 2, kRate);
}

bool writeSample(const std::string& path) {
  const size_t frames = static_cast<size_t>(kRate * kSampleSeconds);
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double fade = std::min({1.0, i / (0.01 * kRate), (frames - i) / (0.01 * kRate)});
    pcm[2 * i] = pcm[2 * i + 1] =
        static_cast<int16_t>(std::lround(14000.0 * fade * std::sin(2.0 * M_PI * kSampleHz * i / kRate)));
  }
  return orvel_test::writeWav16(path, pcm, 2, kRate);
}

// The attributes of the <track> element of database.xml whose file name ends in name.
std::map<std::string, std::string> trackRecord(const std::string& database, const std::string& name) {
  std::map<std::string, std::string> attributes;
  size_t at = 0;
  while ((at = database.find("<track ", at)) != std::string::npos) {
    const size_t end = database.find('>', at);
    const std::string element = database.substr(at, end - at);
    at = end;
    const size_t file = element.find(" fnam=\"");
    if (file == std::string::npos) continue;
    const size_t fileEnd = element.find('"', file + 7);
    const std::string path = element.substr(file + 7, fileEnd - file - 7);
    if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0)
      continue;
    static const std::regex attribute("([A-Za-z_0-9]+)=\"([^\"]*)\"");
    for (std::sregex_iterator i(element.begin(), element.end(), attribute), e; i != e; ++i)
      attributes[(*i)[1]] = (*i)[2];
    return attributes;
  }
  return attributes;
}

// How often text occurs in log.
size_t count(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

size_t countIn(const std::vector<double>& times, double from, double to) {
  return static_cast<size_t>(
      std::count_if(times.begin(), times.end(), [&](double t) { return t >= from && t < to; }));
}

}  // namespace

// The set's steps, in order, on the fixture's desktop; what each press's time in the master was, for the
// checks after the close.
class SetRun {
 public:
  SetRun(DjSet& fixture, OutputRig& rig) : f_(fixture), rig_(rig) {}

  void run();

 private:
  Desktop& desktop() { return *f_.desktop; }
  Rect onScreen(const std::string& action, int deck) const {
    const Rect r = layout_.node(action, deck);
    return Rect{window_.x + r.x, window_.y + r.y, r.width, r.height};
  }
  void press(const std::string& action, int deck) { clickControl(desktop(), layout_, window_, action, deck); }
  // Presses a control of a page under the decks (page is that page's layout); the master's seconds heard
  // just before and just after.
  std::pair<double, double> pressOnPage(const SkinLayout& page, const std::string& action, int deck) {
    putTheWindowBack();
    const double before = rig_.heardSoFar();
    clickControl(desktop(), page, window_, action, deck);
    return {before, rig_.heardSoFar()};
  }
  // A message box or a question of the program: a small window (whatever its name) beside the main window
  // and the video window; nothing when none is shown.
  std::optional<Rect> boxShown() {
    const std::optional<Rect> video = desktop().geometry(videoWindow_);
    for (unsigned long w : desktop().findWindows("")) {
      if (w == mainWindow_ || w == videoWindow_) continue;
      const std::optional<Rect> r = desktop().geometry(w);
      if (!r || r->width < 100 || r->width >= 700 || r->height < 40 || r->height >= 300) continue;
      // The video window's picture is a window of its own inside it.
      if (video && r->x >= video->x && r->y >= video->y && r->x + r->width <= video->x + video->width &&
          r->y + r->height <= video->y + video->height)
        continue;
      return r;
    }
    return std::nullopt;
  }
  // Waits (at most boundMs) for a message box or a question and clicks its rightmost button (OK, or Yes),
  // at the box's lower right corner; false when none came.
  bool answerBox(int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    std::optional<Rect> box;
    while (!(box = boxShown()) && std::chrono::steady_clock::now() < deadline) sleepMs(200);
    if (!box) return false;
    sleepMs(300);
    desktop().click(box->x + box->width - 65, box->y + box->height - 28);
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (boxShown() && std::chrono::steady_clock::now() < gone) sleepMs(200);
    EXPECT_FALSE(boxShown()) << "the box stayed after its button's click";
    return true;
  }
  // The program places and sizes its window anew with a page's skin, once or twice, a while after the page
  // shows (without a window manager, partly off the screen): the DJ puts it back where and as large as it
  // was, until it stays there for a second (at most 10 s).
  void putTheWindowBack() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int steady = 0;
    while (steady < 4 && std::chrono::steady_clock::now() < deadline) {
      const std::optional<Rect> now = desktop().geometry(mainWindow_);
      if (now && (now->x != window_.x || now->y != window_.y || now->width != window_.width ||
                  now->height != window_.height)) {
        desktop().resizeWindow(mainWindow_, window_.width, window_.height);
        desktop().moveWindow(mainWindow_, window_.x, window_.y);
        steady = 0;
      } else {
        ++steady;
      }
      sleepMs(250);
    }
  }
  // A click on the page tab `tab` of the page shown (current), until the page whose layout is next shows
  // its control `shown` (a caption of its own); false, with the failure added, when it does not in 15 s.
  bool showPage(const SkinLayout& current, const std::string& tab, const SkinLayout& next,
                const std::string& shown, int deck);
  // Presses a control; the master's seconds heard just before and just after.
  std::pair<double, double> pressTimed(const std::string& action, int deck) {
    const double before = rig_.heardSoFar();
    press(action, deck);
    return {before, rig_.heardSoFar()};
  }
  bool waitGone(const std::string& namePattern, int timeoutMs) { return f_.waitGone(namePattern, timeoutMs); }
  // The pixels of the deck's title, to tell when it changed.
  std::vector<uint8_t> titlePixels(int deck) {
    const RgbImage image = f_.shot();
    const Rect r = onScreen("deck_titlename", deck);
    return crop(image, r.x, r.y, r.width, r.height).rgb;
  }
  // The area of the screen as a picture where the environment variable says (scripts/make-screenshot.sh
  // makes the README's pictures so).
  void saveScreenshot(const char* variable, const Rect& area);

  bool firstStart();
  bool dropOnTheTable(const std::string& folder);
  // The video window out of the main window's way (mostly off the screen), or shown over the main
  // window moved down.
  void videoWindowAside();
  void lookAtTheVideoWindow();
  void videoPart();
  bool analyseEverything();
  // Types into the search field in place of what it held, until the track table shows the one song found
  // (false, with the failure added, when it does not within 15 s).
  bool search(const std::string& typed);
  bool findAndLoad(const std::string& typed, int deck);
  bool switchTo(const std::string& action, int deck, bool on, double darkLevel) {
    return f_.switchTo(layout_, window_, action, deck, on, darkLevel);
  }
  double lightOf(const std::string& action, int deck = -1) {
    return f_.lightOf(layout_, window_, action, deck);
  }
  // Finds the song by typing and sends it to the automix list with its row menu.
  bool queueForAutomix(const std::string& typed);
  void automix();
  // Adds the song found by typing to the karaoke rotation for the singer, its key keyUps steps up.
  bool addSinger(const std::string& typed, const std::string& name, int keyUps);
  // NEXT SINGER, until deck A shows the song loaded and playing; the master's seconds at the press and
  // once it plays.
  std::pair<double, double> nextSinger();
  // PLAY pressed on a playing deck until its clock stands still (a click a busy program lost, or one that
  // came while a page's skin was still settling, is made again; at most three presses); the master's
  // seconds heard just before the first press and just after the last.
  std::pair<double, double> stopDeck(int deck);
  // PLAY pressed on a stopped deck until its clock runs (at most three presses); false when it does not.
  bool startDeck(int deck) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      press("deck_playlive", deck);
      if (waitUntilPlaying(deck, 6000)) return true;
    }
    return false;
  }
  bool waitUntilPlaying(int deck, int boundMs) {
    return f_.waitUntilPlaying(layout_, window_, deck, boundMs);
  }
  // Waits (at most boundMs) until the master has been heard up to `seconds`.
  bool waitHeard(double seconds, int boundMs);
  // The light of a control once the screen shows the skin there: a window moved back on a loaded machine
  // may be drawn late, and the screen is black there until it is.
  double shownLightOf(const std::string& action, int deck);
  // Two singers in the karaoke rotation, called to deck A one after the other: the rotation turns.
  void rotationTurn();
  // The rig's controller (if it has one) plays the karaoke song on deck B and moves the crossfader away
  // and back; both decks are stopped before and after.
  void controllersTurn();
  void checkTheControllersTurn(const std::vector<float>& samples, int rate);
  // On a rig with inputs: the karaoke song on deck B, and a voice (a steady tone) on the microphone,
  // first off the air, then talked over the music with TALK, then off again.
  void microphoneTurn();
  void checkTheMicrophonesTurn(const std::vector<float>& samples, int rate);
  // On a rig with inputs: deck B (the karaoke song) switched to timecode on the MIXER page, and a timecode
  // record played on the inputs for a few seconds: the song sounds while the record turns, not before or
  // after.
  void timecodeTurn();
  void checkTheTimecodesTurn(const std::vector<float>& samples, int rate);
  bool startRecording();
  void playTheSet();
  void checkWhatWasHeard();
  void checkWhatWasStored();
  // ORVEL_E2E_KEEP=folder keeps the master, the recording and the library of a failed set.
  void keepWhatFailed();
  // The karaoke rotation in database.xml as the host left it.
  void checkStoredRotation(const std::string& database);
  void secondStart();
  // SETTINGS, a box of the preferences ticked, and the system's quit request (SIGTERM) while they are
  // open: the program ends with status 0 and keeps the setting.
  void quitBySignalOverThePreferences(const SkinLayout& layout, const Rect& window);

  DjSet& f_;
  OutputRig& rig_;
  std::string songs_, videos_;
  unsigned long videoWindow_ = 0;
  std::string recording_;
  Rect window_;
  unsigned long mainWindow_ = 0;
  SkinLayout layout_;
  // The pages under the decks that the set uses besides the library: PADS and SAMPLER.
  SkinLayout padsLayout_, samplerLayout_, mixerLayout_;
  // The second pad's name as the first start showed it, before the DJ's sample was dropped there.
  std::vector<uint8_t> padBeforeTheDrop_;
  // Seconds of the master heard around each press.
  std::pair<double, double> rotation_, annaStopped_, rotationTurned_, automixFrom_, automixTo_, recFrom_,
      playA_, cueSet_, cueJump_, playB_, sync_, loop_, fxOn_, fxOff_, stopA_, stopB_, pad_, recTo_, fxMoved_,
      keyUp_, loopMore_, slotRecFrom_, slotRecTo_, slotPlay_;
  bool controllerBound_ = false, controllerTurned_ = false, microphoneTurned_ = false;
  // Stretches of the master in the microphone's turn: the song alone, the voice off the air, on the air.
  std::pair<double, double> songAlone_, voiceOffAir_, voiceOnAir_;
  // Stretches of the master in the timecode's turn: before the record turns, while it turns, after.
  std::pair<double, double> recordStill_, recordTurning_, recordStopped_;
  bool timecodeTurned_ = false;
  // Stretches of the master in the controller's turn: before its play key, playing with the crossfader
  // at deck B, at deck A, and back at deck B.
  std::pair<double, double> silentBefore_, playing_, away_, back_;
};

void SetRun::saveScreenshot(const char* variable, const Rect& area) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return;
  const RgbImage image = f_.shot();
  EXPECT_TRUE(writePng(path, crop(image, area.x, area.y, area.width, area.height)))
      << variable << "=" << path;
}

bool SetRun::search(const std::string& typed) {
  // A song played in this session is written in grey: its text is taken from a lower level than the
  // fixture's (which waits for songs not yet played).
  const auto textPixels = [](const RgbImage& image, const Rect& r) {
    int n = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, image.height); ++y)
      for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, image.width); ++x) {
        const uint8_t* p = image.pixel(x, y);
        if (p[0] > 96 && p[1] > 96 && p[2] > 96) ++n;
      }
    return n;
  };
  const Rect table = onScreen("playlist", -1);
  const int height = static_cast<int>(layout_.rows.at("playlist").second);
  const auto tablePixels = [&](const RgbImage& image) {
    return crop(image, table.x, table.y, table.width, table.height).rgb;
  };
  const std::vector<uint8_t> before = tablePixels(f_.shot());
  clickControl(desktop(), layout_, window_, "et_search");
  for (int i = 0; i < 12; ++i) desktop().key("BackSpace");
  desktop().type(typed);
  // The table answers as the keys arrive; until then it shows what the last search found, one row too.
  // The answer is one row, not the table of before, that stays put from one look to the next.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::vector<uint8_t> last;
  std::vector<int> shown;
  do {
    const RgbImage image = f_.shot();
    shown.clear();
    for (int row = 0; row < 2; ++row) {
      const int y = f_.rowPoint(layout_, "playlist", window_, row).second;
      shown.push_back(textPixels(image, Rect{table.x, y - height / 3, table.width, height / 2}));
    }
    std::vector<uint8_t> now = tablePixels(image);
    if (shown[0] >= 20 && shown[1] < 20 && now != before && now == last) return true;
    last = std::move(now);
    sleepMs(300);
  } while (std::chrono::steady_clock::now() < deadline);
  ADD_FAILURE() << "the search for '" << typed
                << "' did not come to one row (text pixels in the table's first "
                << "rows: " << shown[0] << ", " << shown[1] << "; the table as before: " << (last == before)
                << ")";
  return false;
}

bool SetRun::showPage(const SkinLayout& current, const std::string& tab, const SkinLayout& next,
                      const std::string& shown, int deck) {
  const Rect r = next.node(shown, deck);
  const Rect area{window_.x + r.x, window_.y + r.y, r.width, r.height};
  const std::vector<uint8_t> before = crop(f_.shot(), area.x, area.y, area.width, area.height).rgb;
  // A click a busy program lost is made again after a while.
  for (int attempt = 0; attempt < 2; ++attempt) {
    clickControl(desktop(), current, window_, tab, -2);
    desktop().moveTo(window_.x + 2, window_.y + 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(7500);
    while (std::chrono::steady_clock::now() < deadline) {
      putTheWindowBack();
      const RgbImage image = f_.shot();
      if (crop(image, area.x, area.y, area.width, area.height).rgb != before &&
          brightPixels(image, area) >= 10) {
        putTheWindowBack();
        return true;
      }
      sleepMs(250);
    }
  }
  ADD_FAILURE() << "the tab " << tab << " did not show its page (" << shown << ")";
  return false;
}

bool SetRun::firstStart() {
  EXPECT_FALSE(fs::exists(f_.data)) << "the home is not fresh";
  f_.languageByClick = true;
  const std::optional<unsigned long> main = f_.start();
  if (!main) return false;
  EXPECT_TRUE(f_.languageAsked) << "a first start did not ask for the language";
  EXPECT_TRUE(fs::exists(f_.data + "Settings/language.xml")) << "the chosen language was not installed";
  mainWindow_ = *main;
  desktop().moveWindow(mainWindow_, 0, 0);
  const std::optional<Rect> first = desktop().geometry(mainWindow_);
  if (!first || !f_.waitForSkin(*first)) return false;
  const std::optional<Rect> settled = f_.settledGeometry(mainWindow_);
  if (!settled) return false;
  window_ = *settled;
  if (!f_.layoutFor(window_, "", layout_) || !f_.layoutFor(window_, "", padsLayout_, "", "Orvel Pads") ||
      !f_.layoutFor(window_, "", samplerLayout_, "", "Orvel Sampler") ||
      (rig_.inputs() != nullptr && !f_.layoutFor(window_, "", mixerLayout_, "", "Orvel Mixer")))
    return false;
  if (!f_.chooseSoundDevice(layout_, window_, rig_.device())) return false;
  f_.phase("the sound device was chosen in the preferences");
  // The DJ opens the video window with its button; it stays open, out of the way while the DJ works in
  // the main window.
  const std::optional<unsigned long> video = f_.openVideoWindow(layout_, window_, mainWindow_);
  if (!video) return false;
  videoWindow_ = *video;
  videoWindowAside();
  EXPECT_EQ(rig_.deviceProblem(f_.logOfLatestStart()), "") << "the program is not on " << rig_.name();
  EXPECT_TRUE(rig_.programStarted(30000)) << "the rig did not hear the program's output";
  if (RigController* controller = rig_.controller()) {
    std::string why;
    controllerBound_ = controller->waitUntilBound(30000, &why);
    EXPECT_TRUE(controllerBound_) << why;
  }
  f_.phase("first start: the language was chosen with a click");
  return true;
}

bool SetRun::dropOnTheTable(const std::string& folder) {
  const Rect table = onScreen("playlist", -1);
  std::string error;
  const size_t told = count(f_.logOfLatestStart(), "MyFileDropTarget::OnDropFiles");
  const bool dropped =
      dropFiles(f_.display->name(), table.centerX(), table.centerY(), {folder}, 20000, &error);
  EXPECT_TRUE(dropped) << "the drop of " << folder << ": " << error;
  if (!dropped) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count(f_.logOfLatestStart(), "MyFileDropTarget::OnDropFiles") == told &&
         std::chrono::steady_clock::now() < deadline)
    sleepMs(200);
  EXPECT_GT(count(f_.logOfLatestStart(), "MyFileDropTarget::OnDropFiles"), told)
      << "the program did not tell of the drop";
  // The table shows its first three rows once the folder's songs are in.
  if (!f_.waitForRows(layout_, window_, 3, 30000)) return false;
  f_.phase("a folder was dropped on the track table");
  return true;
}

bool SetRun::analyseEverything() {
  // The row menu's "analyse all" (the eighth item a keyboard reaches: the history filter is disabled
  // outside the history), then yes to the question.
  const auto [x, y] = f_.rowPoint(layout_, "playlist", window_, 0);
  desktop().click(x, y);
  desktop().click(x, y, 3);
  sleepMs(800);
  for (int i = 0; i < 7; ++i) desktop().key("Down");
  desktop().key("Return");
  const std::optional<unsigned long> question = desktop().waitForWindow("^Orvel$", 100, 40, 15000);
  // The main window is named the same: the question is the small one.
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    for (unsigned long w : desktop().findWindows("^Orvel$")) {
      const std::optional<Rect> r = desktop().geometry(w);
      if (r && r->width < 600 && r->width >= 100 && r->height >= 40) {
        desktop().moveTo(r->centerX(), r->centerY());
        desktop().key("Return");
        answered = true;
      }
    }
    if (!answered) sleepMs(300);
  }
  EXPECT_TRUE(question && answered) << "no question before analysing the whole list";
  if (!answered) return false;
  // The analyser tells each song's stored result: the pass is over once all five are told.
  const auto analysed = [&] { return count(f_.logOfLatestStart(), "updating trackId="); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (analysed() < std::size(kSongs) && std::chrono::steady_clock::now() < end) sleepMs(500);
  EXPECT_EQ(analysed(), std::size(kSongs)) << "the background analysis did not get through the folder";
  f_.phase("the background analysis is over");
  return analysed() == std::size(kSongs);
}

bool SetRun::findAndLoad(const std::string& typed, int deck) {
  if (!search(typed)) return false;
  // A double click on the one row loads it into the first deck that is not playing. A loaded machine may
  // deliver the two presses too far apart for a double click: then the DJ double-clicks again.
  const std::vector<uint8_t> before = titlePixels(deck);
  const auto [x, y] = f_.rowPoint(layout_, "playlist", window_, 0);
  for (int attempt = 0; attempt < 3; ++attempt) {
    desktop().doubleClick(x, y);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < deadline) {
      if (titlePixels(deck) != before) {
        return f_.waitForText(window_, layout_.node("deck_titlename", deck), 20, 15000, "the deck's title");
      }
      sleepMs(300);
    }
  }
  ADD_FAILURE() << "deck " << deck << " did not load '" << typed << "' after three double clicks";
  return false;
}

bool SetRun::startRecording() {
  const double before = rig_.heardSoFar();
  press("recording_audio", -1);
  const std::optional<unsigned long> dialog =
      desktop().waitForWindow("^Save the recording$", 200, 150, 20000);
  EXPECT_TRUE(dialog) << "no save dialog within 20 s of the REC press";
  if (!dialog) return false;
  const std::optional<Rect> r = desktop().geometry(*dialog);
  if (!r) return false;
  desktop().moveTo(r->centerX(), r->centerY());
  sleepMs(500);
  // The box opens in the Recordings folder with a dated name; the name typed replaces it (Apple AIFF).
  desktop().key("ctrl+a");
  desktop().type("my set");
  desktop().key("Return");
  recording_ = f_.data + "Recordings/my set.aif";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(recording_) && std::chrono::steady_clock::now() < deadline) sleepMs(100);
  EXPECT_TRUE(fs::exists(recording_)) << "the recording did not start: " << recording_;
  recFrom_ = {before, rig_.heardSoFar()};
  f_.phase("REC: recording the set");
  return fs::exists(recording_);
}

void SetRun::playTheSet() {
  sleepMs(2600);
  cueSet_ = pressTimed("deck_cuepos_1", 0);
  sleepMs(3000);
  cueJump_ = pressTimed("deck_cuepos_1", 0);
  f_.phase("hot cue 1 set and recalled");
  sleepMs(1500);
  playB_ = pressTimed("deck_playlive", 1);
  sleepMs(3500);
  // SYNC lights while it holds deck B to deck A (deck A's, never pressed, shows it dark). A deck that
  // was held before (automix left it so) goes free at a press: the DJ sees it and presses again.
  sync_.first = rig_.heardSoFar();
  EXPECT_TRUE(switchTo("deck_sync", 1, true, lightOf("deck_sync", 0)));
  sync_.second = rig_.heardSoFar();
  sleepMs(3000);
  f_.phase("deck B synced");
  saveScreenshot("ORVEL_E2E_SCREENSHOT", window_);
  loop_ = pressTimed("deck_loop_4", 0);
  sleepMs(4500);
  fxOn_ = pressTimed("deck_fx1_toggle", 0);
  sleepMs(3000);
  // The effect's first knob, near its top at the start, turned down by a drag, as a DJ does with the mouse.
  {
    const Rect knob = onScreen("deck_fx1_param1", 0);
    const auto knobPixels = [&] { return crop(f_.shot(), knob.x, knob.y, knob.width, knob.height).rgb; };
    desktop().moveTo(window_.x + 2, window_.y + 2);
    sleepMs(300);
    const std::vector<uint8_t> before = knobPixels();
    fxMoved_.first = rig_.heardSoFar();
    desktop().drag(knob.centerX(), knob.centerY(), knob.centerX(), knob.centerY() + 40);
    fxMoved_.second = rig_.heardSoFar();
    desktop().moveTo(window_.x + 2, window_.y + 2);
    sleepMs(300);
    EXPECT_NE(knobPixels(), before) << "the effect's knob did not turn";
  }
  sleepMs(2700);
  fxOff_ = pressTimed("deck_fx1_toggle", 0);
  f_.phase("the effect over the loop was on and off, its knob turned");
  sleepMs(1000);
  // PADS: deck B's key two semitones up (two steps of KEY +), deck A's loop doubled.
  ASSERT_TRUE(showPage(layout_, "_page_orvel_pads", padsLayout_, "deck_key_up", 1));
  // The first key change asks, in a box of the program's name, for the high-quality key lock: the DJ reads
  // it and closes it.
  keyUp_.first = pressOnPage(padsLayout_, "deck_key_up", 1).first;
  answerBox(3000);
  keyUp_.second = pressOnPage(padsLayout_, "deck_key_up", 1).second;
  answerBox(1000);
  loopMore_ = pressOnPage(padsLayout_, "deck_loop_more", 0);
  f_.phase("deck B's key two steps up, deck A's loop doubled");
  // SAMPLER: slot 3 records two seconds of the master, in place of the bank's sample it held (the program
  // asks first).
  ASSERT_TRUE(showPage(padsLayout_, "_page_orvel_sampler", samplerLayout_, "sampler3_rec", -1));
  slotRecFrom_.first = pressOnPage(samplerLayout_, "sampler3_rec", -1).first;
  EXPECT_TRUE(answerBox(5000)) << "no question before slot 3 recorded over its sample";
  slotRecFrom_.second = rig_.heardSoFar();
  sleepMs(2500);
  slotRecTo_ = pressOnPage(samplerLayout_, "sampler3_rec", -1);
  ASSERT_TRUE(showPage(samplerLayout_, "_page_orvel", layout_, "et_search", -1));
  f_.phase("sampler slot 3 recorded the master");
  // The doubled loop goes round more than once before the decks stop.
  EXPECT_TRUE(waitHeard(loopMore_.second + 9.0, 60000)) << "the master did not go on";
  stopA_ = stopDeck(0);
  stopB_ = stopDeck(1);
  sleepMs(1000);
  pad_ = pressTimed("sampler2_play", -1);
  sleepMs(2500);
  slotPlay_ = pressTimed("sampler3_play", -1);
  sleepMs(3000);
  recTo_ = pressTimed("recording_audio", -1);
  f_.phase("the pad played and REC stopped");
  sleepMs(1000);
}

void SetRun::checkWhatWasHeard() {
  std::vector<float> samples;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(rig_.heard(samples, rate, &error)) << error;
  ASSERT_GT(rate, 0);
  checkTheControllersTurn(samples, rate);
  checkTheMicrophonesTurn(samples, rate);
  checkTheTimecodesTurn(samples, rate);
  // Automix: the three songs come in in the list's order, each alone for a while, the next coming in
  // while the one before still plays (its fade).
  {
    const size_t window = static_cast<size_t>(rate);
    const SetSong* const mixed[] = {&kCello, &kDelta, &kEcho};
    std::vector<std::array<double, 3>> levels;
    std::array<double, 3> loudest{};
    for (size_t at = static_cast<size_t>(automixFrom_.first * rate);
         at + window <= samples.size() && at < static_cast<size_t>(automixTo_.second * rate);
         at += window / 2) {
      std::array<double, 3> l{};
      for (int k = 0; k < 3; ++k) {
        l[k] = toneAmplitude(samples, at, window, mixed[k]->track.baseHz, rate);
        loudest[k] = std::max(loudest[k], l[k]);
      }
      levels.push_back(l);
    }
    std::string heard;
    std::vector<std::string> labels;
    for (const auto& l : levels) {
      std::string label;
      for (int k = 0; k < 3; ++k)
        if (l[k] > 0.2 * loudest[k]) label += static_cast<char>('C' + k);
      labels.push_back(label.empty() ? "-" : label);
      heard += labels.back() + " ";
    }
    std::cout << "automix, per half second (C Cello, D Delta, E Echo): " << heard << std::endl;
    const auto firstOf = [&](const std::string& label) {
      return std::find(labels.begin(), labels.end(), label) - labels.begin();
    };
    // The first song may fade out at once: the mix-out cue the analysis finds in a track of bare bursts
    // may lie early in it.
    const long firstC = std::min(firstOf("C"), firstOf("CD"));
    for (const char* label : {"D", "DE", "E"})
      EXPECT_LT(firstOf(label), static_cast<long>(labels.size())) << label << " never heard: " << heard;
    EXPECT_LT(firstC, firstOf("D")) << heard;
    EXPECT_LT(firstOf("D"), firstOf("DE")) << heard;
    EXPECT_LT(firstOf("DE"), firstOf("E")) << heard;
  }

  const StepTrack& alpha = kAlpha.track;
  // A burst of a deck is told against that deck's own level in the set: the flanger's resonance, and the
  // songs later at full crossfader, are louder in the same band than the first beats at the centre.
  const double effectEnd = fxOff_.second + 0.3;
  const std::vector<double> alphaStarts =
      burstStarts(samples, rate, 0, kAlphaBandTop, {{playA_.first, fxOn_.first}, {effectEnd, stopA_.second}});
  const std::vector<HeardBeat> steps = heardBeats(samples, rate, alphaStarts, alpha);
  const std::vector<double> bravoStarts =
      burstStarts(samples, rate, kBravoBandBottom, 5000, {{playB_.first, stopB_.second}});
  std::cout << "presses (s of the master before-after): play A " << playA_.first << "-" << playA_.second
            << ", cue set " << cueSet_.first << "-" << cueSet_.second << ", recalled " << cueJump_.first
            << "-" << cueJump_.second << ", play B " << playB_.first << "-" << playB_.second << ", sync "
            << sync_.first << "-" << sync_.second << ", loop " << loop_.first << "-" << loop_.second
            << ", fx " << fxOn_.first << "-" << fxOff_.second << ", stop " << stopA_.first << "-"
            << stopB_.second << ", pad " << pad_.first << "-" << pad_.second << ", REC " << recFrom_.first
            << "-" << recTo_.second << ", knob " << fxMoved_.first << "-" << fxMoved_.second << ", key "
            << keyUp_.first << "-" << keyUp_.second << ", loop doubled " << loopMore_.first << "-"
            << loopMore_.second << ", slot 3 recording " << slotRecFrom_.first << "-" << slotRecTo_.second
            << ", playing " << slotPlay_.first << "-" << slotPlay_.second << "\n"
            << "deck A's beats (s:beat): " << told(steps) << "\ndeck B's beats (s): " << told(bravoStarts)
            << std::endl;
  ASSERT_GE(steps.size(), 20u);

  // The singers' songs on deck A after the rotation called them: Anna's, then Ben's alone.
  {
    const std::vector<double> anna =
        burstStarts(samples, rate, 0, kAlphaBandTop, {{rotation_.first, annaStopped_.second}});
    const std::vector<double> ben = burstStarts(samples, rate, kBravoBandBottom, 5000,
                                                {{rotationTurned_.first, rotationTurned_.second + 4}});
    EXPECT_GE(countIn(anna, rotation_.first, rotation_.second + 4), 4u) << "Anna's song: " << told(anna);
    EXPECT_EQ(countIn(anna, annaStopped_.second + 0.5, rotationTurned_.second + 4), 0u)
        << "Anna's song after she was stopped and Ben called: " << told(anna);
    EXPECT_GE(countIn(ben, rotationTurned_.first, rotationTurned_.second + 4), 4u)
        << "Ben's song: " << told(ben);
  }
  // Which song sounded when: nothing before deck A's PLAY; deck A's song alone until deck B's PLAY; both
  // until they stopped; neither after.
  EXPECT_EQ(countIn(alphaStarts, 0, playA_.first), 0u) << "deck A's song before its PLAY";
  EXPECT_EQ(countIn(bravoStarts, 0, playB_.first), 0u) << "deck B's song before its PLAY";
  EXPECT_GE(countIn(bravoStarts, playB_.second, stopB_.first), 10u) << "deck B's song after its PLAY";
  EXPECT_EQ(countIn(alphaStarts, stopA_.second + 0.5, pad_.first), 0u) << "deck A's song after it stopped";
  // (The pad's tone, later, is high enough to be taken for deck B's.)
  EXPECT_EQ(countIn(bravoStarts, stopB_.second + 0.5, pad_.first), 0u) << "deck B's song after it stopped";

  // The hot cue: deck A's beats follow each other up to the loop but for one step back after the recall,
  // to the beat that played when the cue was set (or a neighbour: the cue may snap to a beat).
  std::vector<size_t> back;
  for (size_t i = 1; i < steps.size() && steps[i].seconds < loop_.first; ++i) {
    if (steps[i].beat < steps[i - 1].beat) {
      back.push_back(i);
    } else {
      EXPECT_EQ(steps[i].beat, steps[i - 1].beat + 1) << "at " << steps[i].seconds << " s";
    }
  }
  ASSERT_EQ(back.size(), 1u) << "one step back before the loop, the recall of the cue";
  const HeardBeat landed = steps[back[0]];
  EXPECT_GT(landed.seconds, cueJump_.first) << "the step back came before the recall";
  EXPECT_LT(landed.seconds, cueJump_.second + 1.0) << "the step back came late";
  EXPECT_GE(landed.beat, beatBefore(steps, cueSet_.first) - 1) << "the recall landed before the cue";
  EXPECT_LE(landed.beat, beatBefore(steps, cueSet_.second) + 1) << "the recall landed after the cue";

  // The sync: deck B's beats 60/112 s apart before it, deck A's half second after it. After it deck B plays
  // faster through the key lock, which keeps the pitch with a jump every 80 ms to where the sound matches
  // best, up to 3.5 ms off: each beat may lie that far off the tempo's grid (so two neighbours up to twice
  // that), while the grid's spacing is deck A's beat to a per mille.
  const std::vector<double> before = gaps(bravoStarts, playB_.second, sync_.first);
  ASSERT_GE(before.size(), 3u) << told(bravoStarts);
  for (double gap : before) EXPECT_NEAR(gap, 60.0 / kBravo.track.bpm, 0.005) << "before the sync";
  std::vector<double> synced;
  std::copy_if(bravoStarts.begin(), bravoStarts.end(), std::back_inserter(synced),
               [&](double t) { return t >= sync_.second + 0.5 && t < keyUp_.first; });
  ASSERT_GE(synced.size(), 9u) << told(bravoStarts);
  const BeatGrid grid = fitGrid(synced, 60.0 / alpha.bpm);
  std::cout << "deck B after the sync: a beat every " << grid.spacing << " s, each within "
            << grid.worstOffset << " s of that grid" << std::endl;
  EXPECT_NEAR(grid.spacing, 60.0 / alpha.bpm, 0.0005) << "deck B's tempo after the sync";
  EXPECT_LT(grid.worstOffset, 0.004) << "deck B's beats after the sync off their grid: " << told(synced);

  const double beatSeconds = 60.0 / alpha.bpm;
  // The loop: deck A's beats go round four by four from the beat playing at the press, the same beat two
  // seconds after the last, until it is doubled.
  size_t wrap = 1;
  while (wrap < steps.size() &&
         (steps[wrap].seconds < loop_.first || steps[wrap].beat > steps[wrap - 1].beat))
    ++wrap;
  ASSERT_LT(wrap, steps.size()) << "deck A's beats never came round";
  const int loopStart = steps[wrap].beat;
  EXPECT_GE(loopStart, beatBefore(steps, loop_.first) - 1);
  EXPECT_LE(loopStart, beatBefore(steps, loop_.second) + 1);
  // Each beat heard is placed by its time on the loop's grid of half seconds from the first beat that came
  // round. Under the effect a burst may sink below what tells a burst, or be told late: those are left
  // out here.
  std::set<long> roundsHeard;
  for (size_t i = wrap; i < steps.size() && steps[i].seconds < loopMore_.first; ++i) {
    if (steps[i].seconds > fxOn_.first && steps[i].seconds < effectEnd) continue;
    const long slot = std::lround((steps[i].seconds - steps[wrap].seconds) / (60.0 / alpha.bpm));
    EXPECT_NEAR(steps[i].seconds, steps[wrap].seconds + slot * 60.0 / alpha.bpm, 0.005 + 0.001 * slot / 4)
        << "a beat of the loop off its grid";
    EXPECT_EQ(steps[i].beat, loopStart + static_cast<int>(slot % 4)) << "at " << steps[i].seconds << " s";
    roundsHeard.insert(slot / 4);
  }
  EXPECT_GE(roundsHeard.size(), 3u) << "the loop came round until it was doubled";

  // The loop doubled: from the press on, deck A's beats go round eight by eight from the same first beat,
  // each where the grid of half seconds from the first beat after the press puts it.
  {
    std::vector<HeardBeat> doubled;
    std::copy_if(steps.begin(), steps.end(), std::back_inserter(doubled), [&](const HeardBeat& b) {
      return b.seconds > loopMore_.second + 0.3 && b.seconds < stopA_.first;
    });
    ASSERT_GE(doubled.size(), 12u) << "deck A's beats after the loop was doubled: " << told(steps);
    const int first = doubled.front().beat - loopStart;
    int highest = -1;
    for (const HeardBeat& b : doubled) {
      const long slot = std::lround((b.seconds - doubled.front().seconds) / beatSeconds);
      EXPECT_EQ(b.beat, loopStart + static_cast<int>((first + slot) % 8))
          << "at " << b.seconds << " s, after the loop was doubled: " << told(doubled);
      highest = std::max(highest, b.beat);
    }
    EXPECT_EQ(highest, loopStart + 7) << "the doubled loop's last beat";
  }

  // The effect: in the loop every round plays the same four bursts, so a burst's level is the same round
  // after round while the effect is off; the flanger's comb, added to the dry sound, makes it differ from
  // the dry level while it is on. The bursts are taken where the loop's grid puts them.
  std::map<int, std::vector<double>> dry, wet;  // beat -> levels
  for (long slot = 0;; ++slot) {
    const double t = steps[wrap].seconds + slot * beatSeconds;
    if (t + 0.3 > loopMore_.first) break;
    const int beat = loopStart + static_cast<int>(slot % 4);
    const double level = toneAmplitude(samples, static_cast<size_t>((t + 0.02) * rate),
                                       static_cast<size_t>(0.15 * rate), stepFrequency(alpha, beat), rate);
    if (t + 0.3 < fxOn_.first) dry[beat].push_back(level);
    if (t > fxOn_.second + 0.3 && t + 0.3 < fxOff_.first) wet[beat].push_back(level);
  }
  double drySwing = 1, wetOff = 1;
  for (const auto& [beat, levels] : dry) {
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    drySwing = std::max(drySwing, *high / std::max(*low, 1e-6));
    for (double level : wet[beat]) {
      const double reference = (*low + *high) / 2;
      wetOff = std::max({wetOff, level / std::max(reference, 1e-6), reference / std::max(level, 1e-6)});
    }
  }
  std::cout << "a looped burst's level swings " << drySwing << " times dry; under the effect it is up to "
            << wetOff << " times off its dry level" << std::endl;
  EXPECT_FALSE(dry.empty() || wet.empty()) << "no round of the loop before or under the effect";
  EXPECT_LT(drySwing, 1.1) << "the loop's rounds differ without the effect";
  EXPECT_GT(wetOff, 1.4) << "the effect did not change the loop's bursts";

  // The key shift: two steps of KEY + move deck B's tone two semitones up, its tempo kept; each burst after
  // the press is louder at the shifted tone than at its own, and the other way round before.
  {
    const double shifted = kBravo.track.baseHz * std::pow(2.0, 2.0 / 12.0);
    const auto shiftedBursts = [&](double from, double to, size_t* all) {
      size_t n = 0;
      *all = 0;
      for (double t : bravoStarts) {
        if (t < from || t >= to) continue;
        ++*all;
        const auto at = static_cast<size_t>((t + 0.03) * rate);
        const auto span = static_cast<size_t>(0.1 * rate);
        if (toneAmplitude(samples, at, span, shifted, rate) >
            3 * toneAmplitude(samples, at, span, kBravo.track.baseHz, rate))
          ++n;
      }
      return n;
    };
    size_t before = 0, after = 0;
    const size_t shiftedBefore = shiftedBursts(sync_.second, keyUp_.first, &before);
    const size_t shiftedAfter = shiftedBursts(keyUp_.second + 0.5, stopB_.first, &after);
    std::cout << "deck B's bursts at the shifted tone (" << shifted << " Hz): " << shiftedBefore << " of "
              << before << " before KEY +, " << shiftedAfter << " of " << after << " after" << std::endl;
    EXPECT_EQ(shiftedBefore, 0u) << "deck B's key was shifted before KEY +";
    EXPECT_GE(after, 8u) << "deck B's bursts after KEY +: " << told(bravoStarts);
    // A burst cut by a press of the pages around it may be told at neither tone.
    EXPECT_GE(shiftedAfter * 10, after * 9) << "deck B's key two semitones up";
  }

  // Slot 3 plays back the master it recorded: deck B's bursts at their shifted tone, after the decks
  // stopped and the second pad's sample ended.
  {
    const double shifted = kBravo.track.baseHz * std::pow(2.0, 2.0 / 12.0);
    const std::vector<double> replayed =
        burstStarts(samples, rate, kBravoBandBottom, 5000, {{slotPlay_.first, slotPlay_.second + 3.0}});
    const size_t heard = countIn(replayed, slotPlay_.first, slotPlay_.second + 3.0);
    double loudest = 0;
    for (double t : replayed)
      if (t >= slotPlay_.first && t < slotPlay_.second + 3.0)
        loudest = std::max(loudest, toneAmplitude(samples, static_cast<size_t>((t + 0.03) * rate),
                                                  static_cast<size_t>(0.1 * rate), shifted, rate));
    std::cout << "slot 3's playback: " << heard
              << " bursts of deck B's band, the loudest at the shifted tone " << loudest << std::endl;
    EXPECT_GE(heard, 3u) << "slot 3 did not play back the recorded master: " << told(replayed);
    EXPECT_GT(loudest, 0.02) << "slot 3's playback is not deck B's shifted song";
  }

  // The pad: the dropped sample's tone, after the decks stopped.
  const size_t padFrom = static_cast<size_t>(pad_.first * rate);
  double loudest = 0;
  for (size_t at = padFrom; at + rate / 10 < samples.size() && at < padFrom + 3 * static_cast<size_t>(rate);
       at += rate / 20)
    loudest = std::max(loudest, toneAmplitude(samples, at, rate / 10, kSampleHz, rate));
  EXPECT_GT(loudest, 0.05) << "the pad's sample is not in the master";

  // The recording: from the first REC press to the second, deck A's first beat in it as in the master.
  std::vector<float> recorded;
  int recordedRate = 0;
  ASSERT_TRUE(readAiffMono(recording_, recorded, recordedRate, &error)) << error;
  ASSERT_EQ(recordedRate, rate);
  const double length = static_cast<double>(recorded.size()) / rate;
  // The master from a second before the REC press: automix played before it.
  const size_t cut = static_cast<size_t>(std::max(0.0, recFrom_.first - 1.0) * rate);
  const std::vector<float> fromRec(samples.begin() + static_cast<long>(std::min(cut, samples.size())),
                                   samples.end());
  size_t offset = 0;
  const std::optional<Likeness> like = recordingInMaster(fromRec, recorded, rate, &offset);
  offset += cut;
  ASSERT_TRUE(like) << "the set is missing from the recording, or it holds the set before the master";
  std::cout << "the recording starts at " << static_cast<double>(offset) / rate << " s of the master; "
            << like->seconds << " sounding seconds, each the master's within " << like->worstRemainder
            << " at gains " << like->lowestGain << " to " << like->highestGain << std::endl;
  // It starts after the REC press and holds deck A from its first beat on, and ends at the second press.
  const double startsAt = static_cast<double>(offset) / rate;
  EXPECT_GE(startsAt, recFrom_.first - 1.0) << "the recording starts before its REC press";
  EXPECT_LE(startsAt, playA_.second + 1.0) << "the recording misses deck A's first beats";
  EXPECT_NEAR(startsAt + length, recTo_.first, 3.0) << "where the recording ends";
  EXPECT_GE(like->seconds, 30) << "the recording is too short";
  // The recording is taken before the output's limiter, which bends the loudest seconds (both decks'
  // bursts together) a little; a recording of anything else would be off by its whole level.
  EXPECT_LT(like->worstRemainder, 0.15) << "the recording is not the master";
  EXPECT_GT(like->lowestGain, 0.8);
  EXPECT_LT(like->highestGain, 1.25);
}

void SetRun::checkWhatWasStored() {
  const std::string database = readText(f_.data + "Database/database.xml");
  for (const SetSong* song : kSongs) {
    const std::map<std::string, std::string> track = trackRecord(database, std::string("/") + song->file);
    ASSERT_FALSE(track.empty()) << song->file << " is not in database.xml";
    const double bpm = track.count("bpm") ? std::atof(track.at("bpm").c_str()) : 0.0;
    EXPECT_NEAR(bpm, song->track.bpm, 1.0) << song->file << "'s tempo in the library";
    EXPECT_GT(track.count("duration_ms") ? std::atol(track.at("duration_ms").c_str()) : 0, 0) << song->file;
  }
  // Hot cue 1 of deck A's song, where it was set: a few seconds in.
  const std::map<std::string, std::string> alpha = trackRecord(database, std::string("/") + kAlpha.file);
  ASSERT_TRUE(alpha.count("cue1")) << "hot cue 1 is not stored";
  std::cout << "hot cue 1 stored at " << alpha.at("cue1") << std::endl;
  EXPECT_GT(std::atol(alpha.at("cue1").c_str()), 0);

  const std::string sampler = readText(f_.data + "Settings/sampler.xml");
  EXPECT_NE(sampler.find("Foxtrot Hit.wav"), std::string::npos)
      << "the dropped sample is not in sampler.xml:\n"
      << sampler;
  // The singers' names, kept for the singer dialog's completion, and the rotation as the host left it:
  // Ben, with his song a semitone up, on top; Anna, who has sung, below as an empty slot.
  const std::string singers = readText(f_.data + "Database/singers.xml");
  for (const char* name : {"Anna", "Ben"})
    EXPECT_NE(singers.find(std::string("name=\"") + name + "\""), std::string::npos)
        << name << " is not in singers.xml:\n"
        << singers;
  checkStoredRotation(database);

  const std::string preferences = readText(f_.data + "Settings/preferences.xml");
  EXPECT_NE(preferences.find(rig_.preferenceLines().substr(1, 40)), std::string::npos)
      << "the sound device is not kept in preferences.xml";
}

void SetRun::keepWhatFailed() {
  const char* keep = std::getenv("ORVEL_E2E_KEEP");
  if (!::testing::Test::HasFailure() || keep == nullptr || *keep == '\0') return;
  std::error_code error;
  for (const std::string& file :
       {recording_, f_.data + "Database/database.xml", f_.data + "Database/singers.xml"})
    fs::copy_file(file, std::string(keep) + "/" + fs::path(file).filename().string(),
                  fs::copy_options::overwrite_existing, error);
  // The master as the rig heard it (on JACK it is nowhere on disk).
  std::vector<float> master;
  int rate = 0;
  std::string why;
  if (!rig_.heard(master, rate, &why)) return;
  std::vector<int16_t> pcm(master.size());
  for (size_t i = 0; i < master.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(master[i], -1.0f, 1.0f) * 32767.0f));
  orvel_test::writeWav16(std::string(keep) + "/master.wav", pcm, 1, rate);
}

void SetRun::checkStoredRotation(const std::string& database) {
  const std::vector<std::map<std::string, std::string>> rows = rotationRows(database);
  ASSERT_EQ(rows.size(), 2u) << "the karaoke rotation in database.xml";
  const std::map<std::string, std::string> bravo = trackRecord(database, std::string("/") + kBravo.file);
  ASSERT_TRUE(bravo.count("id"));
  const auto field = [](const std::map<std::string, std::string>& row, const char* name) {
    return row.count(name) ? row.at(name) : std::string();
  };
  EXPECT_EQ(field(rows[0], "singerName"), "Ben");
  EXPECT_EQ(field(rows[0], "id"), bravo.at("id")) << "Ben's song";
  EXPECT_EQ(std::atof(field(rows[0], "kadj").c_str()), 1.0) << "Ben's key";
  EXPECT_EQ(field(rows[1], "singerName"), "Anna");
  EXPECT_EQ(field(rows[1], "id"), "-1") << "Anna has sung: her slot is empty";
}

void SetRun::secondStart() {
  f_.languageAsked = false;
  const std::optional<unsigned long> main = f_.start();
  ASSERT_TRUE(main);
  EXPECT_FALSE(f_.languageAsked) << "the second start asked for the language again";
  const size_t tracks = count(readText(f_.data + "Database/database.xml"), "<track ");
  EXPECT_EQ(tracks, std::size(kSongs) + 2) << "the songs, the video and the karaoke song in the library";
  EXPECT_NE(f_.logOfLatestStart().find("start-up: the track table shows " + std::to_string(tracks) + " rows"),
            std::string::npos)
      << "the second start's table does not show the library's " << tracks << " tracks";
  const std::optional<unsigned long> video = desktop().waitForWindow("^Karaoke$", 100, 100, 30000);
  EXPECT_TRUE(video) << "the video window was not kept open";
  if (video) desktop().moveWindow(*video, 860, f_.display->height() - 40);
  desktop().moveWindow(*main, 0, 0);
  const std::optional<Rect> first = desktop().geometry(*main);
  ASSERT_TRUE(first && f_.waitForSkin(*first));
  const std::optional<Rect> settled = f_.settledGeometry(*main);
  ASSERT_TRUE(settled);
  SkinLayout layout;
  ASSERT_TRUE(f_.layoutFor(*settled, "", layout));
  EXPECT_TRUE(f_.waitForRows(layout, *settled, 3, 15000)) << "the library's rows at the second start";
  // The sampler's bank: the second pad shows a name, not the one of the bank's sample the drop replaced.
  const Rect padArea = layout.node("sampler2_name", -1);
  const Rect padOnScreen{settled->x + padArea.x, settled->y + padArea.y, padArea.width, padArea.height};
  const auto padName = [&] {
    return crop(f_.shot(), padOnScreen.x, padOnScreen.y, padOnScreen.width, padOnScreen.height).rgb;
  };
  EXPECT_TRUE(f_.waitForText(*settled, padArea, 10, 10000, "the second pad's name"));
  EXPECT_NE(padName(), padBeforeTheDrop_) << "the second pad lost its sample";
  // The rotation is as the host left it: the singers tab shows it, and NEXT SINGER calls Ben with his
  // song (deck A is empty at a start, so nobody is taken for having sung).
  const auto click = [&](const std::string& action) { clickControl(desktop(), layout, *settled, action); };
  const Rect side = layout.node("sidelist", -1);
  const Rect sideOnScreen{settled->x + side.x, settled->y + side.y, side.width, side.height};
  const auto sidePixels = [&] {
    return crop(f_.shot(), sideOnScreen.x, sideOnScreen.y, side.width, side.height).rgb;
  };
  const std::vector<uint8_t> automixShown = sidePixels();
  click("sidelist_rotation_list");
  EXPECT_TRUE(f_.waitForText(*settled, side, 60, 10000, "the rotation's singers"));
  EXPECT_NE(sidePixels(), automixShown) << "the singers tab did not change the side table";
  click("load_next_singer");
  EXPECT_TRUE(f_.waitForLog("requesting loading track '" + songs_ + "/" + kBravo.file, 15000))
      << "NEXT SINGER at the second start did not call Ben's song";
  EXPECT_TRUE(f_.waitForText(*settled, layout.node("deck_titlename", 0), 20, 15000, "deck A's title"));
  click("sidelist_automix_list");
  quitBySignalOverThePreferences(layout, *settled);
  // Calling a singer turns nothing yet: the rotation is stored as it was.
  checkStoredRotation(readText(f_.data + "Database/database.xml"));
  f_.phase("the second start found the library and the rotation");
}

void SetRun::quitBySignalOverThePreferences(const SkinLayout& layout, const Rect& window) {
  // "Search in the middle of words", off at a first start, is ticked (the second box of the page
  // "General"): a setting the quit must keep.
  clickControl(desktop(), layout, window, "cfg");
  const std::optional<unsigned long> dialog = desktop().waitForWindow("^Preferences$", 400, 300, 15000);
  ASSERT_TRUE(dialog) << "SETTINGS did not open the preferences";
  const std::optional<Rect> box = desktop().geometry(*dialog);
  ASSERT_TRUE(box);
  desktop().click(box->x + 50, box->y + 23);
  sleepMs(500);
  const std::string key = "name=\"SearchInMiddleOfWords\" value=\"";
  const auto stored = [&] {
    const std::string preferences = readText(f_.data + "Settings/preferences.xml");
    const size_t at = preferences.find(key);
    return at == std::string::npos ? std::string("?") : preferences.substr(at + key.size(), 1);
  };
  ASSERT_EQ(stored(), "0") << "the setting before the tick";
  desktop().click(box->x + 33, box->y + 185);
  sleepMs(1000);
  ASSERT_FALSE(desktop().findWindows("^Preferences$").empty()) << "the preferences closed at the tick";
  // The system's quit request with the dialog open: the program saves and ends by itself.
  ASSERT_EQ(kill(f_.app, SIGTERM), 0);
  const std::optional<int> status = waitForExit(f_.app, 60000);
  ASSERT_TRUE(status) << "still running 60 s after SIGTERM";
  f_.app = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
  EXPECT_EQ(stored(), "1") << "the setting ticked before SIGTERM was not kept";
  f_.phase("SIGTERM over the open preferences: the program saved and ended");
}

bool SetRun::queueForAutomix(const std::string& typed) {
  if (!search(typed)) return false;
  // The row menu's second item: "Send to Sidelist/Automix".
  const auto [x, y] = f_.rowPoint(layout_, "playlist", window_, 0);
  desktop().click(x, y);
  desktop().click(x, y, 3);
  sleepMs(800);
  desktop().key("Down");
  desktop().key("Down");
  desktop().key("Return");
  sleepMs(500);
  return true;
}

void SetRun::automix() {
  // Three songs in the automix list, shown by the side table.
  const std::vector<uint8_t> emptySide = [&] {
    const Rect r = onScreen("sidelist", -1);
    return crop(f_.shot(), r.x, r.y, r.width, r.height).rgb;
  }();
  for (const char* typed : {"cello", "delta", "echo"}) ASSERT_TRUE(queueForAutomix(typed)) << typed;
  ASSERT_TRUE(f_.waitForText(window_, layout_.node("sidelist", -1), 60, 10000, "the automix list"));
  const Rect side = onScreen("sidelist", -1);
  EXPECT_NE(crop(f_.shot(), side.x, side.y, side.width, side.height).rgb, emptySide)
      << "the side table did not change";
  f_.phase("three songs are in the automix list");
  // The crossfader over to deck A (the video, stopped), AUTOMIX on, and NEXT: the fade goes to deck B's
  // karaoke song; once it is in, the list's first song is loaded on deck A, and so on, each song fading
  // into the next near its end (or its mix-out cue).
  const Rect fader = onScreen("crossfader", -1);
  desktop().drag(fader.centerX(), fader.centerY(), fader.x + 1, fader.centerY());
  const double dark = shownLightOf("autodj", -1);
  ASSERT_TRUE(switchTo("autodj", -1, true, dark));
  automixFrom_ = pressTimed("autodj_next", -1);
  // The last song loaded, and ten seconds of it (on a loaded machine the rig's clock says how far the
  // master got).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  double lastLoaded = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (lastLoaded == 0 && f_.logOfLatestStart().find("requesting loading track '" + songs_ + "/" +
                                                      kEcho.file) != std::string::npos)
      lastLoaded = rig_.heardSoFar();
    if (lastLoaded > 0 && rig_.heardSoFar() > lastLoaded + 16) break;
    sleepMs(500);
  }
  EXPECT_GT(lastLoaded, 0) << "automix did not come to the third song";
  automixTo_.first = rig_.heardSoFar();
  EXPECT_TRUE(switchTo("autodj", -1, false, dark));
  automixTo_.second = rig_.heardSoFar();
  f_.phase("automix went through three songs");
}

bool SetRun::addSinger(const std::string& typed, const std::string& name, int keyUps) {
  if (!search(typed)) return false;
  // The row takes the keyboard once selected; a press that came before the table was ready is made again.
  const auto [x, y] = f_.rowPoint(layout_, "playlist", window_, 0);
  std::optional<unsigned long> dialog;
  for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
    desktop().click(x, y);
    sleepMs(400);
    desktop().key("Return");
    dialog = desktop().waitForWindow("^Please enter the singer's name$", 100, 40, 5000);
  }
  EXPECT_TRUE(dialog) << "no singer dialog for " << name;
  if (!dialog) return false;
  if (const std::optional<Rect> r = desktop().geometry(*dialog)) desktop().moveTo(r->centerX(), r->centerY());
  sleepMs(300);
  desktop().type(name);
  desktop().key("Tab");
  for (int i = 0; i < keyUps; ++i) desktop().key("Up");
  desktop().key("shift+Tab");
  desktop().key("Return");
  const bool closed = waitGone("^Please enter the singer's name$", 10000);
  EXPECT_TRUE(closed) << "the singer dialog for " << name << " stayed open";
  return closed;
}

std::pair<double, double> SetRun::nextSinger() {
  const std::vector<uint8_t> before = titlePixels(0);
  const double pressed = rig_.heardSoFar();
  press("load_next_singer", -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (titlePixels(0) == before && std::chrono::steady_clock::now() < deadline) sleepMs(300);
  EXPECT_NE(titlePixels(0), before) << "NEXT SINGER did not load deck A";
  // The title shows at once; on a loaded machine the song may take a while longer to load and start on
  // its own. Its beats are judged from when the deck's clock is seen to run.
  EXPECT_TRUE(waitUntilPlaying(0, 60000)) << "deck A did not play the singer's song";
  return {pressed, rig_.heardSoFar()};
}

std::pair<double, double> SetRun::stopDeck(int deck) {
  const Rect elapsed = onScreen("deck_elapsed", deck);
  const auto clock = [&] { return crop(f_.shot(), elapsed.x, elapsed.y, elapsed.width, elapsed.height).rgb; };
  std::pair<double, double> pressed = pressTimed("deck_playlive", deck);
  for (int attempt = 1; attempt < 3; ++attempt) {
    sleepMs(300);
    const std::vector<uint8_t> before = clock();
    sleepMs(1200);
    if (clock() == before) return pressed;
    pressed.second = pressTimed("deck_playlive", deck).second;
  }
  return pressed;
}

bool SetRun::waitHeard(double seconds, int boundMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (rig_.heardSoFar() < seconds) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sleepMs(200);
  }
  return true;
}

double SetRun::shownLightOf(const std::string& action, int deck) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  double light = lightOf(action, deck);
  for (int round = 1; light < 1 && std::chrono::steady_clock::now() < deadline; ++round) {
    // Once, the windows are put where they belong again, in case a move was lost.
    if (round == 20) videoWindowAside();
    sleepMs(300);
    light = lightOf(action, deck);
  }
  if (light < 1) {
    const std::optional<Rect> main = desktop().geometry(mainWindow_),
                              video = desktop().geometry(videoWindow_);
    ADD_FAILURE() << action << " shows black for 30 s; the main window at "
                  << (main ? std::to_string(main->x) + ", " + std::to_string(main->y) + ", " +
                                 std::to_string(main->width) + " x " + std::to_string(main->height)
                           : "?")
                  << ", the video window at "
                  << (video ? std::to_string(video->x) + ", " + std::to_string(video->y) + ", " +
                                  std::to_string(video->width) + " x " + std::to_string(video->height)
                            : "?");
  }
  return light;
}

void SetRun::rotationTurn() {
  // Automix's last song still plays on deck A: the host stops it.
  press("deck_playlive", 0);
  press("sidelist_rotation_list", -1);
  sleepMs(500);
  // Two singers: Anna with deck A's song, Ben with deck B's a semitone up.
  ASSERT_TRUE(addSinger("alpha", "Anna", 0));
  ASSERT_TRUE(addSinger("bravo", "Ben", 1));
  // Anna is called and sings; the host stops her song and calls the next singer: Anna, who has sung,
  // goes to the bottom as an empty slot, and Ben's song is loaded.
  // Each song is stopped or replaced only after the master carried it four seconds and a half from when
  // it was seen to play (the machine may be slower than the clock on the wall).
  rotation_ = nextSinger();
  sleepMs(4000);
  EXPECT_TRUE(waitHeard(rotation_.second + 4.5, 60000)) << "the master did not go on";
  annaStopped_ = pressTimed("deck_playlive", 0);
  sleepMs(1000);
  rotationTurned_ = nextSinger();
  sleepMs(4000);
  EXPECT_TRUE(waitHeard(rotationTurned_.second + 4.5, 60000)) << "the master did not go on";
  press("deck_playlive", 0);
  press("sidelist_automix_list", -1);
  f_.phase("the karaoke rotation called its singers");
}

void SetRun::controllersTurn() {
  RigController* controller = rig_.controller();
  if (controller == nullptr || !controllerBound_) return;
  // The crossfader over to deck B, its play key: the karaoke song sounds and the play LED stays lit; the
  // crossfader to deck A (stopped): silence; back: the song again. Each position is held long enough to be
  // measured in the master, a while after the move.
  constexpr int kHoldMs = 2500, kSettleMs = 500;
  controller->crossfader(127);
  sleepMs(300);
  silentBefore_ = {rig_.heardSoFar() - 0.25, rig_.heardSoFar()};
  controller->pressPlay(1);
  std::string why;
  EXPECT_TRUE(controller->waitForPlayingLeds(1, 10000, 1200, false, &why)) << why;
  const auto hold = [&](int value, std::pair<double, double>& span) {
    controller->crossfader(value);
    sleepMs(kSettleMs);
    span.first = rig_.heardSoFar();
    sleepMs(kHoldMs - kSettleMs);
    span.second = rig_.heardSoFar();
  };
  hold(127, playing_);
  hold(0, away_);
  hold(127, back_);
  controller->pressPlay(1);
  // The crossfader where the automix step expects it: in the middle.
  controller->crossfader(64);
  sleepMs(300);
  controllerTurned_ = true;
  f_.phase("the controller played deck B and moved the crossfader");
}

void SetRun::checkTheControllersTurn(const std::vector<float>& samples, int rate) {
  if (rig_.controller() == nullptr) return;
  ASSERT_TRUE(controllerTurned_) << "the controller had no turn";
  const auto level = [&](const std::pair<double, double>& span) {
    const auto from = static_cast<size_t>(std::max(0.0, span.first) * rate);
    const auto to = std::min(samples.size(), static_cast<size_t>(span.second * rate));
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : -1.0;
  };
  const double before = level(silentBefore_), playing = level(playing_), away = level(away_),
               back = level(back_);
  std::cout << "the controller's turn (RMS): stopped " << before << ", playing " << playing
            << ", crossfader away " << away << ", back " << back << std::endl;
  EXPECT_GT(playing, 0.02) << "deck B's song did not sound after the controller's play key";
  EXPECT_LT(before, playing / 10) << "something sounded before the play key";
  EXPECT_LT(away, playing / 10) << "the crossfader at deck A left deck B's song audible";
  EXPECT_GT(back, playing / 2) << "the crossfader back at deck B did not bring the song back";
}

// The voice: a steady tone between deck A's band and deck B's, at a singer's level.
constexpr double kVoiceHz = 2700;

void SetRun::microphoneTurn() {
  orvel_test::JackCaptureFeed* inputs = rig_.inputs();
  if (inputs == nullptr) return;
  const int rate = inputs->rate();
  std::vector<float> voice(static_cast<size_t>(6.5 * rate));
  for (size_t i = 0; i < voice.size(); ++i) {
    const double fade = std::min({1.0, i / (0.01 * rate), (voice.size() - i) / (0.01 * rate)});
    voice[i] = static_cast<float>(0.3 * fade * std::sin(2.0 * M_PI * kVoiceHz * i / rate));
  }
  const auto span = [&](double seconds) {
    const double now = rig_.heardSoFar();
    return std::make_pair(now - seconds, now);
  };
  press("deck_playlive", 1);
  sleepMs(2000);
  songAlone_ = span(1.0);
  ASSERT_TRUE(inputs->start(voice, voice)) << "the voice did not start";
  sleepMs(1500);
  voiceOffAir_ = span(1.0);
  press("talkover", -1);
  sleepMs(2500);
  voiceOnAir_ = span(1.5);
  press("talkover", -1);
  sleepMs(500);
  press("deck_playlive", 1);
  microphoneTurned_ = true;
  f_.phase("the microphone was talked over the music");
}

void SetRun::checkTheMicrophonesTurn(const std::vector<float>& samples, int rate) {
  if (rig_.inputs() == nullptr) return;
  ASSERT_TRUE(microphoneTurned_) << "the microphone had no turn";
  const auto level = [&](const std::pair<double, double>& span, double hz) {
    const auto from = static_cast<size_t>(std::max(0.0, span.first) * rate);
    const auto to = std::min(samples.size(), static_cast<size_t>(span.second * rate));
    return to > from ? toneAmplitude(samples, from, to - from, hz, rate) : -1.0;
  };
  const double voiceOff = level(voiceOffAir_, kVoiceHz), voiceOn = level(voiceOnAir_, kVoiceHz);
  const double songAlone = level(songAlone_, 440), songUnder = level(voiceOnAir_, 440);
  std::cout << "the microphone's turn: the voice " << voiceOff << " off the air, " << voiceOn
            << " on the air; the song " << songAlone << " alone, " << songUnder << " under the voice"
            << std::endl;
  EXPECT_GT(voiceOn, 0.05) << "the voice is not in the master while TALK is on";
  EXPECT_LT(voiceOff, voiceOn / 10) << "the voice was on the air before TALK";
  EXPECT_GT(songAlone, 0.0) << "the song did not play";
  EXPECT_LT(songUnder, songAlone * 0.8) << "the music was not lowered under the voice";
  EXPECT_GT(songUnder, songAlone * 0.05) << "the music went silent under the voice";
}

void SetRun::timecodeTurn() {
  orvel_test::JackCaptureFeed* inputs = rig_.inputs();
  if (inputs == nullptr) return;
  ASSERT_TRUE(showPage(layout_, "_page_orvel_mixer", mixerLayout_, "deck_timecodein", 1));
  desktop().moveTo(window_.x + 2, window_.y + 2);
  const double dark = f_.lightOf(mixerLayout_, window_, "deck_timecodein", 1);
  ASSERT_TRUE(f_.switchTo(mixerLayout_, window_, "deck_timecodein", 1, true, dark));
  sleepMs(1500);
  recordStill_ = {rig_.heardSoFar() - 1.0, rig_.heardSoFar()};
  // Four seconds of the record from its tenth second on, at its own speed.
  orvel_test::TimecodeSynth record;
  std::vector<float> left, right;
  orvel_test::TimecodeSynth::split(record.render(10.0, 1.0, 4L * inputs->rate(), inputs->rate()), left,
                                   right);
  const double from = rig_.heardSoFar();
  ASSERT_TRUE(inputs->start(std::move(left), std::move(right))) << "the record did not start";
  sleepMs(1000);
  recordTurning_.first = std::max(from + 0.8, rig_.heardSoFar());
  while (inputs->playing()) sleepMs(100);
  recordTurning_.second = rig_.heardSoFar() - 0.3;
  sleepMs(1500);
  recordStopped_ = {rig_.heardSoFar() - 1.0, rig_.heardSoFar()};
  EXPECT_TRUE(f_.switchTo(mixerLayout_, window_, "deck_timecodein", 1, false, dark));
  ASSERT_TRUE(showPage(mixerLayout_, "_page_orvel", layout_, "et_search", -1));
  timecodeTurned_ = true;
  f_.phase("a timecode record drove deck B");
}

void SetRun::checkTheTimecodesTurn(const std::vector<float>& samples, int rate) {
  if (rig_.inputs() == nullptr) return;
  ASSERT_TRUE(timecodeTurned_) << "the timecode had no turn";
  const auto level = [&](const std::pair<double, double>& span) {
    const auto from = static_cast<size_t>(std::max(0.0, span.first) * rate);
    const auto to = std::min(samples.size(), static_cast<size_t>(span.second * rate));
    return to > from ? toneAmplitude(samples, from, to - from, 440, rate) : -1.0;
  };
  const double still = level(recordStill_), turning = level(recordTurning_), stopped = level(recordStopped_);
  std::cout << "the timecode's turn (the song's 440 Hz): before the record " << still << ", while it turns "
            << turning << ", after " << stopped << std::endl;
  EXPECT_GT(turning, 0.002) << "the song did not sound while the record turned";
  EXPECT_LT(still, turning / 10) << "the song sounded before the record turned";
  EXPECT_LT(stopped, turning / 10) << "the song went on after the record stopped";
}

void SetRun::videoWindowAside() {
  desktop().moveWindow(mainWindow_, 0, 0);
  desktop().moveWindow(videoWindow_, 860, f_.display->height() - 40);
  sleepMs(300);
}

void SetRun::lookAtTheVideoWindow() {
  desktop().moveWindow(mainWindow_, 0, 420);
  desktop().moveWindow(videoWindow_, 20, 20);
  sleepMs(300);
}

void SetRun::videoPart() {
  // The video into deck A, which plays, and the karaoke song into deck B, which plays too.
  // Deck A must be seen to play before the next double click, which takes the first deck not playing.
  ASSERT_TRUE(findAndLoad("golf", 0));
  ASSERT_TRUE(startDeck(0)) << "deck A did not play the video";
  ASSERT_TRUE(findAndLoad("hotel", 1));
  press("deck_playlive", 1);
  const auto playing = std::chrono::steady_clock::now();
  const auto secondsPlayed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - playing).count();
  };
  // The crossfader over to deck A: the video window shows the video, later frames as time goes on.
  const Rect fader = onScreen("crossfader", -1);
  const int leftEnd = fader.x + 1, rightEnd = fader.x + fader.width - 2;
  desktop().drag(fader.centerX(), fader.centerY(), leftEnd, fader.centerY());
  lookAtTheVideoWindow();
  const std::optional<Rect> area = desktop().geometry(videoWindow_);
  ASSERT_TRUE(area);
  const auto shoot = [this] { return f_.shot(); };
  const FramesSeen frames = watchVideoFrames(shoot, *area, secondsPlayed, 12000);
  EXPECT_GE(frames.first, 0) << "no frame of the video in the video window";
  EXPECT_GT(frames.later, frames.first) << "the video does not move on";
  f_.phase("the video window shows the video");

  // Over to deck B: the karaoke graphics, in the colour of the song's stretch.
  videoWindowAside();
  desktop().drag(leftEnd, fader.centerY(), rightEnd, fader.centerY());
  lookAtTheVideoWindow();
  const SegmentSeen cdg = watchCdgSegment(shoot, *area, secondsPlayed, 12000);
  EXPECT_GE(cdg.segment, 0) << "no karaoke graphics in the video window";
  EXPECT_FALSE(cdg.videoToo) << "the video is still shown";
  EXPECT_LE(std::abs(cdg.segment - static_cast<int>(cdg.at) / kSegmentSeconds), 1)
      << "segment " << cdg.segment << " at " << cdg.at << " s";
  saveScreenshot("ORVEL_E2E_VIDEO_SCREENSHOT", *area);
  f_.phase("the video window shows the karaoke graphics");

  videoWindowAside();
  desktop().drag(rightEnd, fader.centerY(), fader.centerX(), fader.centerY());
  press("deck_playlive", 0);
  press("deck_playlive", 1);
}

void SetRun::run() {
  songs_ = f_.home->path() + "/Music/Set Songs";
  fs::create_directories(songs_);
  for (const SetSong* song : kSongs) {
    const std::string made = songMedia(*song, songs_);
    ASSERT_EQ(made, "") << song->file;
  }
  videos_ = f_.home->path() + "/Music/Set Videos";
  fs::create_directories(videos_);
  ASSERT_EQ(orvel_test::encodeGreyVideo(videos_ + "/Golf Clip.mp4", kPictureSongSeconds, kVideoFps), "");
  ASSERT_EQ(orvel_test::encodeAudio(videos_ + "/Hotel Song.mp3", "mp3", "libmp3lame",
                                    tone(kPictureSongSeconds), 2, 44100),
            "");
  ASSERT_TRUE(makeSegmentsCdg(videos_ + "/Hotel Song.cdg"));
  const std::string samples = f_.home->path() + "/Music/Samples";
  fs::create_directories(samples);
  ASSERT_TRUE(writeSample(samples + "/Foxtrot Hit.wav"));

  ASSERT_TRUE(firstStart());
  ASSERT_TRUE(dropOnTheTable(songs_));
  ASSERT_TRUE(analyseEverything());
  // The video and the karaoke song come in afterwards: only the songs were analysed.
  ASSERT_TRUE(dropOnTheTable(videos_));

  // The sample dropped on the second pad, in place of the bank's sample a first start put there.
  const Rect pad = onScreen("sampler2_name", -1);
  padBeforeTheDrop_ = crop(f_.shot(), pad.x, pad.y, pad.width, pad.height).rgb;
  std::string error;
  EXPECT_TRUE(dropFiles(f_.display->name(), pad.centerX(), pad.centerY(), {samples + "/Foxtrot Hit.wav"},
                        20000, &error))
      << "the sample's drop on the pad: " << error;

  ASSERT_TRUE(findAndLoad("alpha", 0));
  ASSERT_TRUE(startRecording());
  // Deck B is loaded while deck A plays, as a DJ does: the double click takes the first deck not playing.
  playA_ = pressTimed("deck_playlive", 0);
  ASSERT_TRUE(findAndLoad("bravo", 1));
  f_.phase("both decks are loaded");
  playTheSet();
  videoPart();
  if (::testing::Test::HasFatalFailure()) return;
  controllersTurn();
  microphoneTurn();
  if (::testing::Test::HasFatalFailure()) return;
  timecodeTurn();
  if (::testing::Test::HasFatalFailure()) return;
  automix();
  if (::testing::Test::HasFatalFailure()) return;
  rotationTurn();
  ASSERT_TRUE(f_.quit(layout_, window_));
  f_.phase("the close");

  checkWhatWasHeard();
  checkWhatWasStored();
  keepWhatFailed();
  secondStart();
}

void DjSet::runSet(OutputRig& rig) {
  SetRun(*this, rig).run();
}

}  // namespace orvel_e2e
