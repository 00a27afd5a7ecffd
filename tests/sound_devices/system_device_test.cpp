// The system-device path for real: a private JACK server with its dummy driver is a sound device paced in
// real time. The whole engine plays two generated tones through it, chosen by name from the device table as
// the application does, and a JACK client of the test records what reaches the server's playback ports.
// Also: a device that fails is replaced by "Null output" and reported once, a server that quits is replaced
// by "Null output" until the device is chosen again, and routing follows the channels of the stream actually
// opened.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_mixer_channel.h"
#include "soundio/audio_device_table.h"
#include "soundio/engine_test_rig.h"
#include "soundio/manual_audio_device.h"
#include "soundio/zr_audio_io.h"
#include "soundio/zr_audio_multi_output.h"
#include "support/jack_dummy_server.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

struct SystemDeviceCase {
  const char* label;
  const char* device;  // the device table's name of the device
  int rate;            // the server's rate
};

std::string caseName(const testing::TestParamInfo<SystemDeviceCase>& info) {
  return info.param.label;
}

void PrintTo(const SystemDeviceCase& c, std::ostream* out) {
  *out << c.label;
}

// Ends the sound system's session while the JACK server still runs, whatever way the test leaves.
struct DeviceScan {
  DeviceScan() {
    ZRBuiltInAudioDevices settings;
    settings.systemDevices = true;
    setBuiltInAudioDevices(settings);
    scanAudioDevices();
  }
  ~DeviceScan() {
    freeScanAudioDevices();
    setBuiltInAudioDevices(ZRBuiltInAudioDevices{});
  }
};

// A tone's frequency from its upward zero crossings (placed between samples), and the largest deviation of
// one crossing interval from the mean: a lost or repeated buffer shows as an interval off by many samples.
struct ToneReading {
  double frequency = 0;
  double worstIntervalError = 0;
  int crossings = 0;
};

ToneReading readTone(const std::vector<float>& x, long from, long to, int rate) {
  std::vector<double> at;
  for (long i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) at.push_back(i - 1 + x[i - 1] / (x[i - 1] - x[i]));
  }
  ToneReading r;
  r.crossings = static_cast<int>(at.size());
  if (at.size() < 3) return r;
  const double mean = (at.back() - at.front()) / (at.size() - 1);
  r.frequency = rate / mean;
  for (size_t i = 1; i < at.size(); ++i)
    r.worstIntervalError = std::max(r.worstIntervalError, std::fabs(at[i] - at[i - 1] - mean));
  return r;
}

// The quietest and loudest 64-frame stretch against the median one: a gap of silence drops the quietest.
void levelRange(const std::vector<float>& x, long from, long to, double& lowest, double& highest) {
  std::vector<double> rms;
  for (long w = from; w + 64 <= to; w += 64) {
    double sum = 0;
    for (long i = w; i < w + 64; ++i) sum += static_cast<double>(x[i]) * x[i];
    rms.push_back(std::sqrt(sum / 64));
  }
  std::vector<double> sorted = rms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  lowest = sorted.front() / median;
  highest = sorted.back() / median;
}

long firstSound(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > 0.01f) return static_cast<long>(i);
  }
  return -1;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// One stretch of play: the frames the capture recorded meanwhile, the device's callbacks, the cycles the
// capture was not run for and the cycles the server reported late.
struct Window {
  long firstFrame = 0;
  long endFrame = 0;
  uint64_t callbacks = 0;
  unsigned skips = 0;
  unsigned xruns = 0;
  bool complete = false;
};
constexpr int kWindows = 8;

// Plays until the server has played `frames` more frames (bounded generously in wall-clock time: a loaded
// machine runs the server's cycles late, and a synchronous server then plays late rather than lose them).
Window playWindow(const orvel_test::JackPlaybackCapture& capture, const CCAoutput& device, long frames) {
  Window w;
  const unsigned skips = capture.skipCount(), serverXruns = capture.xruns(), deviceXruns = device.xruns();
  const uint64_t callbacks = device.callbackStats().count();
  w.firstFrame = capture.frames();
  w.complete = waitFor([&] { return capture.frames() >= w.firstFrame + frames; }, std::chrono::seconds(30));
  w.callbacks = device.callbackStats().count() - callbacks;
  w.endFrame = capture.frames();
  w.skips = capture.skipCount() - skips;
  w.xruns = (capture.xruns() - serverXruns) + (device.xruns() - deviceXruns);
  return w;
}

class SystemDeviceTest : public testing::TestWithParam<SystemDeviceCase> {};

TEST_P(SystemDeviceTest, PlaysTwoTonesAtTheDevicesPace) {
  const SystemDeviceCase& c = GetParam();
  // Synchronous: a cycle the loaded machine runs late is played late, so the capture hears every frame
  // the engine played, in order, whatever the load; what is judged is then all the engine's.
  orvel_test::JackDummyServer server(c.rate, 256, orvel_test::JackGraph::Synchronous);
  if (!server.running()) GTEST_SKIP() << "no JACK server can run here: " << server.failure();

  orvel_test::TempDir dir;
  orvel_test::JackPlaybackCapture capture;
  ASSERT_TRUE(capture.open(server.name(), 18L * c.rate));
  ASSERT_EQ(capture.rate(), c.rate);

  DeviceScan scan;
  const int row = getAudioDeviceIndexFromName(c.device);
  if (row < 0 && std::string(c.device) == "jack") {
    GTEST_SKIP() << "ALSA offers no \"jack\" device here (its JACK plug-in is in libasound2-plugins)";
  }
  ASSERT_GE(row, 0) << "no device named " << c.device;

  InitializeMixerChannels();
  {
    orvel_test::ToneDecks decks(dir, 1000.0, 1500.0, 16.0, 16000);
    ASSERT_TRUE(decks.ready(std::chrono::seconds(20)));
    CSoundSource& deckA = decks.a;
    CSoundSource& deckB = decks.b;
    ZRMixerChannel channelA(&deckA, nullptr, 0), channelB(&deckB, nullptr, 0);
    ZRMixer mixer(22050);
    ASSERT_EQ(mixer.AddMixerChannel(&channelA), 0);
    ASSERT_EQ(mixer.AddMixerChannel(&channelB), 1);
    mixer.SetFaderPosition(0, 127);
    mixer.SetFaderPosition(1, 127);

    ZRAudioMultiOutput output(&mixer, nullptr, nullptr, nullptr);
    int problems = 0;
    output.setDeviceProblemHandler([&](const char*, const char*) { ++problems; });
    output.updateAudioDevices(row, -1, 256, nullptr, 0);
    ASSERT_EQ(problems, 0);
    ASSERT_NE(output.getDevice(), nullptr);
    const CCAoutput* device = output.getDevice()->output();
    ASSERT_TRUE(device != nullptr && device->isRunning());
    const int bufferFrames = device->GetLatency();
    EXPECT_GT(bufferFrames, 0);
    EXPECT_NE(device->realtime(), CCAoutput::Realtime::kUnknown);
    // Deck A's bus alone on the first channel, deck B's on the second (mono routes on a stereo device).
    ASSERT_EQ(output.getOutputChannels(), 2);
    output.updateRoutingForOutputDeck(0, 2);
    output.updateRoutingForOutputDeck(1, 3);
    ASSERT_GT(capture.connectPlaybackSources(3000), 0);

    deckA.PlayPause(1);
    deckB.PlayPause(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A window is judged when the capture was run for every cycle of it (the synchronous server runs every
    // client in every cycle, so this is every window unless the rig itself fails). Cycles the server
    // reports late are the machine's load, not the engine's doing: a late cycle is played late, and any
    // audio the engine lost or repeated shows in the tones below.
    Window window;
    for (int attempt = 0; attempt < kWindows; ++attempt) {
      window = playWindow(capture, *device, c.rate * 3L / 2);
      if (window.skips == 0) break;
    }
    deckA.PlayPause(0);
    deckB.PlayPause(0);
    RecordProperty("xruns", static_cast<int>(window.xruns));
    ASSERT_TRUE(window.complete) << "the server played " << window.endFrame - window.firstFrame
                                 << " frames in 30 s";
    EXPECT_EQ(window.skips, 0u) << "the capture missed cycles in every one of " << kWindows << " windows";
    const std::vector<float> left = capture.channel(0), right = capture.channel(1);
    output.updateAudioDevices(-1, -1, 256, nullptr, 0);

    // The device called back at its own pace: one buffer of its size per buffer the server played.
    const long played = window.endFrame - window.firstFrame;
    EXPECT_NEAR(static_cast<double>(window.callbacks) * bufferFrames / played, 1.0, 0.1)
        << window.callbacks << " callbacks of " << bufferFrames << " frames while the server played "
        << played;

    ASSERT_GE(std::max(firstSound(left), firstSound(right)), 0) << "nothing reached the playback ports";
    const long from = window.firstFrame, to = std::min(window.endFrame, static_cast<long>(left.size()));
    ASSERT_GT(to - from, c.rate) << "less than a second of sound recorded";
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<float>& x = ch == 0 ? left : right;
      const double expected = ch == 0 ? 1000.0 : 1500.0;
      const ToneReading tone = readTone(x, from, to, c.rate);
      EXPECT_NEAR(tone.frequency, expected, 0.3) << "channel " << ch;
      EXPECT_LT(tone.worstIntervalError, 0.5)
          << "channel " << ch << ": a jump in the tone (lost or repeated audio)";
      double lowest, highest;
      levelRange(x, from, to, lowest, highest);
      EXPECT_GT(lowest, 0.7) << "channel " << ch << ": a gap";
      EXPECT_LT(highest, 1.3) << "channel " << ch;
    }
  }
  DeinitializeMixerChannels();
}

INSTANTIATE_TEST_SUITE_P(JackDummy, SystemDeviceTest,
                         testing::Values(SystemDeviceCase{"JackApi44100", "system", 44100},
                                         SystemDeviceCase{"JackApi48000", "system", 48000},
                                         SystemDeviceCase{"AlsaJackDevice44100", "jack", 44100},
                                         SystemDeviceCase{"AlsaJackDevice48000", "jack", 48000}),
                         caseName);

uint64_t callbacksOf(const ZRAudioMultiOutput& output) {
  const ZRAudioIO* io = output.getDevice();
  return io != nullptr && io->output() != nullptr ? io->output()->callbackStats().count() : 0;
}

// The JACK server quits while the engine plays through it, and comes back: the engine is told, goes on on
// "Null output" (the decks keep their time), says so in the log, and plays through the server again when
// the device is chosen again. Nothing on the way may hang, and ending the sound system after its JACK
// client died must not hang either.
TEST(SoundDeviceFailureTest, ServerGoneFallsBackToNullOutputAndTheDeviceReopensWhenChosenAgain) {
  auto server = std::make_unique<orvel_test::JackDummyServer>(44100, 256);
  if (!server->running()) GTEST_SKIP() << "no JACK server can run here: " << server->failure();
  orvel_test::LogCapture log;
  std::unique_ptr<orvel_test::JackDummyServer> again;
  {
    DeviceScan scan;
    const int row = getAudioDeviceIndexFromName("system");
    ASSERT_GE(row, 0);
    ZRMixer mixer(22050);
    ZRAudioMultiOutput output(&mixer, nullptr, nullptr, nullptr);
    std::atomic<int> told{0};
    output.setDeviceLostHandler([&] { told.fetch_add(1); });
    output.updateAudioDevices(row, -1, 256, nullptr, 0);
    ASSERT_TRUE(output.getDevice() != nullptr && output.getDevice()->isRunning());
    const uint64_t before = callbacksOf(output);
    ASSERT_TRUE(waitFor([&] { return callbacksOf(output) > before + 10; }, std::chrono::seconds(5)));
    EXPECT_FALSE(output.handleLostDevice()) << "a device that is there is not lost";
    EXPECT_EQ(output.getDevice()->getDeviceIndex(), row);

    server->stop();
    ASSERT_TRUE(waitFor([&] { return told.load() > 0; }, std::chrono::seconds(10)))
        << "the engine was not told that the server went away";
    auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(output.handleLostDevice());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(log.count("sound device 'system' has gone away; playing on 'Null output' until it is chosen "
                        "again"),
              1);
    ASSERT_NE(output.getDevice(), nullptr);
    EXPECT_EQ(output.getDevice()->getDeviceIndex(), getNullAudioDeviceIndex());
    EXPECT_TRUE(output.isPlayingInsteadOfLostDevice());
    EXPECT_EQ(output.getOutputChannels(), 2);
    const uint64_t onNull = callbacksOf(output);
    EXPECT_TRUE(waitFor([&] { return callbacksOf(output) > onNull + 3; }, std::chrono::seconds(5)))
        << "the engine stopped with the server";

    // The server comes back under the same name; the same choice opens it again.
    again = std::make_unique<orvel_test::JackDummyServer>(44100, 256);
    ASSERT_TRUE(again->running()) << again->failure();
    ASSERT_EQ(again->name(), server->name());
    orvel_test::JackPlaybackCapture capture;
    ASSERT_TRUE(capture.open(again->name(), 44100));
    output.updateAudioDevices(row, -1, 256, nullptr, 0);
    ASSERT_NE(output.getDevice(), nullptr);
    EXPECT_EQ(output.getDevice()->getDeviceIndex(), row);
    EXPECT_TRUE(output.getDevice()->isRunning());
    EXPECT_FALSE(output.isPlayingInsteadOfLostDevice());
    const uint64_t reopened = callbacksOf(output);
    EXPECT_TRUE(waitFor([&] { return callbacksOf(output) > reopened + 10; }, std::chrono::seconds(5)));
    EXPECT_GT(capture.connectPlaybackSources(3000), 0) << "the engine's ports feed no playback port";

    began = std::chrono::steady_clock::now();
    output.updateAudioDevices(-1, -1, 256, nullptr, 0);
    EXPECT_EQ(output.getLatency(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  }
  // The scan's session ended above: its own client of the first server is dead, so it stays open.
  EXPECT_EQ(log.count("the sound system stays open until Orvel quits"), 1);
}

// Whether the server has a client of that name (asked by a client of the test's own).
bool serverHasClient(const std::string& server, const char* name) {
  jack_status_t status;
  const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
  jack_client_t* probe = jack_client_open("orvel-test-probe", options, &status, server.c_str());
  if (probe == nullptr) return false;
  char* uuid = jack_get_uuid_for_client_name(probe, name);
  const bool found = uuid != nullptr;
  if (uuid != nullptr) jack_free(uuid);
  jack_client_close(probe);
  return found;
}

// With a JACK server on the machine, the system's sound layer opens a JACK client of its own, which wakes
// every period of the server. The device list holds the layer open only until a device opens: played
// through the server's library (the JACK device) or on our own null output, the layer's client is gone,
// the list still shows the device, and the device opens again afterwards (the layer is opened anew).
TEST(SoundSystemSession, TheSoundLayersJackClientEndsOnceADeviceOpensOutsideIt) {
  constexpr const char* kLayersClient = "PortAudio";
  orvel_test::JackDummyServer server(44100, 256);
  if (!server.running()) GTEST_SKIP() << "no JACK server can run here: " << server.failure();
  for (const char* device : {"system", "Null output"}) {
    SCOPED_TRACE(device);
    DeviceScan scan;
    ASSERT_TRUE(serverHasClient(server.name(), kLayersClient)) << "the layer's client while the list is read";
    const int row = getAudioDeviceIndexFromName(device);
    ASSERT_GE(row, 0);
    ZRMixer mixer(22050);
    ZRAudioMultiOutput output(&mixer, nullptr, nullptr, nullptr);
    output.updateAudioDevices(row, -1, 256, nullptr, 0);
    ASSERT_TRUE(output.getDevice() != nullptr && output.getDevice()->isRunning());
    EXPECT_FALSE(serverHasClient(server.name(), kLayersClient)) << "the layer's JACK client is still there";
    EXPECT_GE(getAudioDeviceIndexFromName("system"), 0) << "the list lost the device";
    // Closed and chosen again: it opens, through a session of its own.
    output.updateAudioDevices(-1, -1, 256, nullptr, 0);
    const int system = getAudioDeviceIndexFromName("system");
    output.updateAudioDevices(system, -1, 256, nullptr, 0);
    ASSERT_NE(output.getDevice(), nullptr);
    EXPECT_EQ(output.getDevice()->getDeviceIndex(), system);
    EXPECT_TRUE(output.getDevice()->isRunning());
    const uint64_t before = callbacksOf(output);
    EXPECT_TRUE(waitFor([&] { return callbacksOf(output) > before + 10; }, std::chrono::seconds(5)));
    output.updateAudioDevices(-1, -1, 256, nullptr, 0);
  }
}

TEST(SoundDeviceFailureTest, FailedDeviceFallsBackToNullOutputAndIsReportedOnce) {
  orvel_test::TempDir dir;
  ZRBuiltInAudioDevices settings;
  settings.systemDevices = false;
  settings.fileOutputPath = dir.file("no-such-folder/out.wav");
  setBuiltInAudioDevices(settings);
  scanAudioDevices();
  const int fileRow = getAudioDeviceIndexFromName("File output");
  const int nullRow = getNullAudioDeviceIndex();
  ASSERT_GE(fileRow, 0);
  ASSERT_GE(nullRow, 0);

  ZRMixer mixer(22050);
  ZRAudioMultiOutput output(&mixer, nullptr, nullptr, nullptr);
  std::vector<std::pair<std::string, std::string>> told;
  output.setDeviceProblemHandler(
      [&](const char* failed, const char* used) { told.emplace_back(failed, used != nullptr ? used : ""); });
  orvel_test::LogCapture log;
  output.updateAudioDevices(fileRow, -1, 512, nullptr, 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, "File output");
  EXPECT_EQ(told[0].second, "Null output");
  EXPECT_EQ(log.count("sound device 'File output' can not be used, playing on 'Null output' instead"), 1);
  // The engine runs on: the null device calls back, and the routing has its channels.
  ASSERT_NE(output.getDevice(), nullptr);
  EXPECT_EQ(output.getDevice()->getDeviceIndex(), nullRow);
  EXPECT_TRUE(output.getDevice()->isRunning());
  EXPECT_EQ(output.getLatency(), 512);
  EXPECT_EQ(output.getOutputChannels(), 2);
  // The same choice again (nothing changed) re-opens nothing and tells nothing more.
  output.updateAudioDevices(fileRow, -1, 512, nullptr, 0);
  EXPECT_EQ(told.size(), 1u);
  output.updateAudioDevices(-1, -1, 512, nullptr, 0);
  EXPECT_EQ(output.getLatency(), 0);
  freeScanAudioDevices();
  setBuiltInAudioDevices(ZRBuiltInAudioDevices{});
}

TEST(SoundDeviceFailureTest, RoutingFollowsTheChannelsOfTheStreamOpened) {
  // The device lists four outputs and two inputs but opens as stereo without input, as a device that
  // cannot open all its channels at once does.
  ZRBuiltInAudioDevices settings;
  settings.systemDevices = false;
  settings.manualPump = true;
  settings.manualOutputChannels = 4;
  settings.manualInputChannels = 2;
  settings.manualOpenedOutputChannels = 2;
  settings.manualOpensInput = false;
  setBuiltInAudioDevices(settings);
  scanAudioDevices();
  const int row = getAudioDeviceIndexFromName("Manual pump");
  ASSERT_GE(row, 0);
  ASSERT_EQ(getAudioDeviceOutputChannels(row), 4);

  ZRMixer mixer(22050);
  ZRAudioMultiOutput output(&mixer, nullptr, nullptr, nullptr);
  output.updateAudioDevices(row, -1, 256, nullptr, 0);
  EXPECT_EQ(output.getOutputChannels(), 2);
  EXPECT_EQ(output.getInputChannels(), 0);
  // Selector 2 on a stereo stream is channel 0 alone (on the listed four channels it would be the pair 2-3,
  // which the stream does not have).
  output.updateRoutingForOutputDeck(0, 2);
  EXPECT_EQ(output.getRoute(0), 0);
  EXPECT_EQ(output.getRoute(1), 0);
  output.updateAudioDevices(-1, -1, 256, nullptr, 0);
  freeScanAudioDevices();
  setBuiltInAudioDevices(ZRBuiltInAudioDevices{});
}

}  // namespace
