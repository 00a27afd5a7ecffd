#include "output_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "wav_tones.h"

namespace orvel_e2e {
namespace {

// The port name the shipped generic script is matched by.
const char* const kControllerPortName = "Generic MIDI Controller";

class FileOutputRig : public OutputRig {
 public:
  explicit FileOutputRig(std::string dataFolder) : data_(std::move(dataFolder)) {}
  std::string name() const override { return "FileOutput"; }
  bool prepare(std::string*) override { return true; }
  std::string device() const override { return "File output"; }
  // The device opens its file once the engine runs.
  bool programStarted(int boundMs) override {
    return orvel_test::waitFor(boundMs, [&] { return std::filesystem::exists(path()); });
  }
  double heardSoFar() override { return wavSecondsOnDisk(path()); }
  bool heard(std::vector<float>& mono, int& rate, std::string* error) override {
    return readWavMono(path(), mono, rate, error);
  }

 private:
  std::string path() const { return data_ + "Recordings/File output.wav"; }
  std::string data_;
};

class JackRig : public OutputRig {
 public:
  explicit JackRig(int maxSeconds) : maxSeconds_(maxSeconds) {}
  ~JackRig() override {
    stop_.store(true);
    if (reconnect_.joinable()) reconnect_.join();
    if (server_ != nullptr && ::testing::Test::HasFailure()) std::cerr << server_->report() << std::endl;
  }
  std::string name() const override { return "Jack"; }

  bool prepare(std::string* why) override {
    // Synchronous: a cycle the loaded machine runs late is played late, not lost between the program and
    // the recorder, so that the recording holds every frame the program played and beats keep their gaps.
    server_ = std::make_unique<orvel_test::JackDummyServer>(kRate, 256, orvel_test::JackGraph::Synchronous);
    if (!server_->running()) {
      *why = "no JACK server can run here: " + server_->failure();
      return false;
    }
    if (!capture_.open(server_->name(), static_cast<long>(maxSeconds_) * kRate)) {
      *why = "the recorder cannot join the JACK server";
      return false;
    }
    if (!controller_.open(server_->name())) {
      *why = "the controller cannot join the JACK server";
      return false;
    }
    if (!inputs_.open(server_->name())) {
      *why = "the inputs' player cannot join the JACK server";
      return false;
    }
    return true;
  }

  // PortAudio's JACK host API offers the server's physical ports as the device "system".
  std::string device() const override { return "system"; }

  bool programStarted(int boundMs) override {
    if (capture_.connectPlaybackSources(boundMs) == 0) return false;
    // The program opens a new stream (new ports) when it opens its device again: follow it.
    reconnect_ = std::thread([this] {
      while (!stop_.load()) {
        capture_.connectNewPlaybackSources();
        inputs_.connectNewCaptureDestinations();
        for (int i = 0; i < 10 && !stop_.load(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    });
    return true;
  }

  double heardSoFar() override { return static_cast<double>(capture_.frames()) / capture_.rate(); }

  bool heard(std::vector<float>& mono, int& rate, std::string* error) override {
    const std::vector<float> left = capture_.channel(0), right = capture_.channel(1);
    if (left.empty()) {
      *error = "the JACK recorder took nothing";
      return false;
    }
    if (capture_.frames() >= static_cast<long>(maxSeconds_) * kRate) {
      *error = "the run outlasted the JACK recorder's " + std::to_string(maxSeconds_) + " s";
      return false;
    }
    // Cycles the recorder missed leave the program's frames out of the recording: where, to tell a gap
    // in the recording from one in the program's output.
    std::ostringstream skipped;
    for (const orvel_test::JackPlaybackCapture::Skip& s : capture_.skips())
      skipped << " " << static_cast<double>(s.at) / kRate << " s (" << s.frames << " frames)";
    std::cout << "the JACK recorder took " << capture_.frames() << " frames in " << capture_.cycles()
              << " cycles; the server told " << capture_.xruns()
              << " late cycles; cycles missed: " << capture_.skipCount() << skipped.str() << std::endl;
    mono.resize(std::min(left.size(), right.size()));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (left[i] + right[i]);
    rate = capture_.rate();
    return true;
  }

  RigController* controller() override { return &controller_; }
  orvel_test::JackCaptureFeed* inputs() override { return &inputs_; }

 private:
  // The engine's own rate: the master reaches the server unconverted, at the rate of the recordings it makes.
  static constexpr int kRate = 44100;
  const int maxSeconds_;
  std::unique_ptr<orvel_test::JackDummyServer> server_;
  orvel_test::JackPlaybackCapture capture_;
  RigController controller_;
  orvel_test::JackCaptureFeed inputs_;
  std::atomic<bool> stop_{false};
  std::thread reconnect_;
};

}  // namespace

bool RigController::open(const std::string& serverName) {
  return keys_.open(serverName, "controller-keys", kControllerPortName, "keys in") &&
         leds_.open(serverName, "controller-leds", "leds out", kControllerPortName);
}

bool RigController::waitUntilBound(int boundMs, std::string* why) {
  // The program connects its ports to both of the controller's and asks who the controller is; nobody
  // answers, so the port's name binds the script a few seconds later.
  if (!leds_.waitUntilInputConnected(boundMs)) {
    *why = "the program did not open the controller (nothing connected to its LED port)";
    return false;
  }
  if (!leds_.waitForReceived(boundMs, &isIdentityRequest)) {
    *why = "the program did not ask who the controller is (no identity request)";
    return false;
  }
  if (!keys_.waitUntilOutputConnected(boundMs)) {
    *why = "the program does not listen to the controller's keys";
    return false;
  }
  return true;
}

void RigController::pressPlay(int deck) {
  pressedAt_[deck] = leds_.received().size();
  const auto channel = static_cast<unsigned char>(deck);
  keys_.send({static_cast<unsigned char>(0x90 + channel), kNotePlay, 127});
  keys_.send({static_cast<unsigned char>(0x80 + channel), kNotePlay, 0});
}

void RigController::crossfader(int value) {
  keys_.send({0xB0, kControlCrossfader, static_cast<unsigned char>(std::clamp(value, 0, 127))});
}

bool RigController::waitForPlayingLeds(int deck, int boundMs, int steadyMs, bool fromCuePoint,
                                       std::string* why) {
  const std::string told = "deck " + std::to_string(deck) + "'s ";
  size_t from = pressedAt_[deck];
  if (fromCuePoint) {
    const bool answered = orvel_test::waitFor(boundMs, [&] {
      const std::vector<Message> seen = leds_.received();
      for (size_t i = pressedAt_[deck]; i < seen.size(); ++i) {
        if (isCueLed(seen[i], deck, false)) {
          from = i;
          return true;
        }
      }
      return false;
    });
    if (!answered) {
      *why = told + "cue LED did not answer the play key";
      return false;
    }
  }
  // A stopped deck's play LED blinks: a playing one's stays lit. Wait for a stretch of steadyMs in which it
  // never went dark, its last word lit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(steadyMs));
    const std::vector<Message> seen = leds_.received();
    bool dark = false;
    for (size_t i = from; i < seen.size(); ++i) dark = dark || isPlayLed(seen[i], deck, false);
    int last = -1;
    for (size_t i = seen.size(); last < 0 && i-- > 0;) {
      if (isPlayLed(seen[i], deck, true)) last = 1;
      if (isPlayLed(seen[i], deck, false)) last = 0;
    }
    if (!dark && last == 1) return true;
    if (fromCuePoint) {
      *why = told + "play LED went dark while the deck plays";
      return false;
    }
    from = seen.size();
  } while (std::chrono::steady_clock::now() < deadline);
  *why = told + "play LED does not stay lit after the play key";
  return false;
}

bool RigController::isPlayLed(const Message& m, int deck, bool lit) {
  return m == Message{static_cast<unsigned char>(0x90 + deck), kNotePlay,
                      static_cast<unsigned char>(lit ? 127 : 0)};
}

bool RigController::isCueLed(const Message& m, int deck, bool lit) {
  return m == Message{static_cast<unsigned char>(0x90 + deck), kNoteCue,
                      static_cast<unsigned char>(lit ? 127 : 0)};
}

bool RigController::isIdentityRequest(const Message& m) {
  return m == Message{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
}

std::unique_ptr<OutputRig> makeRig(const std::string& name, const std::string& dataFolder, int maxSeconds) {
  if (name == "FileOutput") return std::make_unique<FileOutputRig>(dataFolder);
  if (name == "Jack") return std::make_unique<JackRig>(maxSeconds);
  return nullptr;
}

std::string OutputRig::preferenceLines() const {
  return "\t<pref name=\"AudioDevice\" value=\"" + device() + "\" type=\"3\" />\n";
}

std::string OutputRig::deviceProblem(const std::string& log) const {
  for (const char* told : {"is not present;", "error: sound device"}) {
    const size_t at = log.find(told);
    if (at == std::string::npos) continue;
    const size_t begin = log.rfind('\n', at);
    const size_t start = begin == std::string::npos ? 0 : begin + 1;
    return log.substr(start, log.find('\n', at) - start);
  }
  const std::string chosen = "sound device '" + device() + "' chosen";
  return log.find(chosen) == std::string::npos ? "the log does not say \"" + chosen + "\"" : "";
}

std::string preferencesWith(const std::string& lines) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<preferences version=\"100\">\n" +
         lines + "</preferences>\n";
}

}  // namespace orvel_e2e
