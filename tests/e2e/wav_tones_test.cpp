// The end-to-end test's ears: the output file read back and the order in which two tones sound, on
// generated signals whose answer is known (a wrong verdict here would make the end-to-end run pass or fail
// for the wrong reason).

#include "wav_tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace orvel_e2e;

namespace {

constexpr int kRate = 44100;

// Seconds of a, b (gains per tone), appended to out, with a 124 BPM click on top as the demo songs have.
void appendTones(std::vector<float>& out, double seconds, double gainA, double gainB) {
  const size_t start = out.size();
  const size_t n = static_cast<size_t>(seconds * kRate);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(start + i) / kRate;
    double v = gainA * 0.4 * std::sin(2 * M_PI * 587.33 * t) + gainB * 0.4 * std::sin(2 * M_PI * 440.0 * t);
    const double beat = std::fmod(t, 60.0 / 124.0);
    if ((gainA > 0 || gainB > 0) && beat < 0.01) v += 0.3 * std::sin(2 * M_PI * 60 * beat);
    out.push_back(static_cast<float>(v));
  }
}

std::vector<int16_t> toStereo16(const std::vector<float>& mono) {
  std::vector<int16_t> out;
  for (float v : mono) {
    const auto s = static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767));
    out.push_back(s);
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST(HeardTones, TheOrderOfACrossfadeFromOneToneToTheOtherThroughBoth) {
  std::vector<float> signal;
  appendTones(signal, 0.5, 0, 0);
  appendTones(signal, 3, 1, 0);
  for (int step = 0; step < 10; ++step) appendTones(signal, 0.05, 1, step / 10.0);  // the fader moving
  appendTones(signal, 3, 0.7, 0.7);
  appendTones(signal, 3, 0, 1);
  appendTones(signal, 0.3, 0, 0);
  const std::vector<std::string> windows = classifyWindows(signal, kRate, 587.33, 440.0, 0.1);
  EXPECT_EQ(foldRuns(windows, 5), (std::vector<std::string>{"A", "AB", "B"}));

  // The same read back from a 16-bit WAV file, and the other order when the tones are swapped.
  orvel_test::TempDir dir;
  ASSERT_TRUE(orvel_test::writeWav16(dir.file("out.wav"), toStereo16(signal), 2, kRate));
  std::vector<float> read;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(readWavMono(dir.file("out.wav"), read, rate, &error)) << error;
  EXPECT_EQ(rate, kRate);
  ASSERT_EQ(read.size(), signal.size());
  EXPECT_EQ(foldRuns(classifyWindows(read, rate, 440.0, 587.33, 0.1), 5),
            (std::vector<std::string>{"B", "AB", "A"}));
}

TEST(HeardTones, OneToneAloneOrSilenceIsNotACrossfade) {
  std::vector<float> one;
  appendTones(one, 5, 1, 0);
  EXPECT_EQ(foldRuns(classifyWindows(one, kRate, 587.33, 440.0, 0.1), 5), (std::vector<std::string>{"A"}));
  std::vector<float> silence(kRate * 2, 0.0f);
  EXPECT_TRUE(foldRuns(classifyWindows(silence, kRate, 587.33, 440.0, 0.1), 5).empty());
  // Short blips (a click of the fader) are not runs of their own.
  EXPECT_EQ(
      foldRuns({"A", "A", "A", "A", "A", "AB", "A", "A", "A", "A", "A", "?", "B", "B", "B", "B", "B"}, 5),
      (std::vector<std::string>{"A", "B"}));
}

// One song alone whose beat is a sharp click, as the demo songs' is: the click's spread reaches the other
// tone's frequency at every beat, a few percent of the song's tone. That is not the other song sounding.
TEST(HeardTones, ASharpBeatUnderOneToneIsNotTheOtherTone) {
  std::vector<float> one;
  appendTones(one, 0.5, 0, 0);
  appendTones(one, 5, 1, 0);
  for (size_t beat = kRate / 2; beat < one.size(); beat += kRate * 60 / 128)
    for (size_t i = beat; i < std::min(beat + 20, one.size()); ++i) one[i] += 0.5f;
  const std::vector<std::string> windows = classifyWindows(one, kRate, 587.33, 440.0, 0.1);
  EXPECT_EQ(std::count(windows.begin(), windows.end(), "A"), static_cast<long>(windows.size()) - 5);
  EXPECT_EQ(foldRuns(windows, 5), (std::vector<std::string>{"A"}));
}

TEST(HeardTones, AnOutputFileCutOffBeforeItsHeaderWasFinishedIsReadToItsEnd) {
  orvel_test::TempDir dir;
  std::vector<float> signal;
  appendTones(signal, 1, 1, 0);
  ASSERT_TRUE(orvel_test::writeWav16(dir.file("cut.wav"), toStereo16(signal), 2, kRate));
  std::string bytes = orvel_test::readFile(dir.file("cut.wav"));
  // The data size as a recorder leaves it before closing: 0.
  for (int i = 40; i < 44; ++i) bytes[static_cast<size_t>(i)] = 0;
  ASSERT_TRUE(orvel_test::writeFile(dir.file("cut.wav"), bytes));
  std::vector<float> read;
  int rate = 0;
  ASSERT_TRUE(readWavMono(dir.file("cut.wav"), read, rate, nullptr));
  EXPECT_EQ(read.size(), signal.size());
  ASSERT_TRUE(orvel_test::writeFile(dir.file("not.wav"), "RIFF....WAVEjunk"));
  std::string error;
  EXPECT_FALSE(readWavMono(dir.file("not.wav"), read, rate, &error));
  EXPECT_FALSE(error.empty());
}

namespace {

// A 16-bit stereo AIFF of frames frames at 44100 Hz, laid out as the recorder writes it (FORM, COMM,
// SSND with offset and block size 0), its sizes as a finished recording's.
std::string aiffBytes(uint32_t frames) {
  std::string b;
  const auto be32 = [&b](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  const auto be16 = [&b](uint32_t v) {
    b.push_back(static_cast<char>((v >> 8) & 0xff));
    b.push_back(static_cast<char>(v & 0xff));
  };
  const uint32_t sound = frames * 4;
  b += "FORM";
  be32(46 + sound);
  b += "AIFFCOMM";
  be32(18);
  be16(2);
  be32(frames);
  be16(16);
  // 44100 as an 80-bit float: exponent 16383 + 15, mantissa 44100 << 16 << 32.
  be16(16383 + 15);
  be32(44100u << 16);
  be32(0);
  b += "SSND";
  be32(8 + sound);
  be32(0);
  be32(0);
  for (uint32_t i = 0; i < frames; ++i) be32(i % 2 == 0 ? 0x10001000u : 0xf000f000u);
  return b;
}

void putBe32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

}  // namespace

// A player takes an AIFF recording's length from its header: one whose sizes disagree (a recording never
// closed, cut short, or counted wrong) is no finished recording.
TEST(HeardTones, AnAiffRecordingsLengthIsItsHeadersOnlyWhenItsSizesAgree) {
  struct Case {
    const char* name;
    void (*change)(std::string&);
    bool finished;
  };
  const Case cases[] = {
      {"finished", [](std::string&) {}, true},
      // As the recorder leaves it before close: sizes for no samples, the samples after them.
      {"never closed",
       [](std::string& b) {
         putBe32(b, 4, 46);
         putBe32(b, 22, 0);
         putBe32(b, 42, 8);
       },
       false},
      {"cut short", [](std::string& b) { b.resize(b.size() - 400); }, false},
      {"more frames declared", [](std::string& b) { putBe32(b, 22, 44101); }, false},
      {"no AIFF", [](std::string& b) { b.replace(8, 4, "AIFC"); }, false},
  };
  orvel_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = aiffBytes(44100);
    c.change(bytes);
    ASSERT_TRUE(orvel_test::writeFile(dir.file("take.aif"), bytes));
    std::string error;
    const std::optional<long> frames = aiffDeclaredFrames(dir.file("take.aif"), &error);
    EXPECT_EQ(frames.has_value(), c.finished) << error;
    if (c.finished) {
      EXPECT_EQ(frames.value_or(0), 44100);
      std::vector<float> read;
      int rate = 0;
      ASSERT_TRUE(readAiffMono(dir.file("take.aif"), read, rate, &error)) << error;
      EXPECT_EQ(rate, kRate);
      EXPECT_EQ(static_cast<long>(read.size()), frames.value_or(0));
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}
