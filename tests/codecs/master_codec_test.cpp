/*
 * Exercises ZRMasterCodec, which opens a file, stream or package, picks a decoder and delivers its
 * sound in the rate, channel count and sample type the request asks for. Real media is written
 * into temporary folders, and FakeCodec is handed to addCodec where exact values are needed, so
 * conversions can be compared sample by sample. The video decoder factory, the zip extractors and
 * the unpack root are static hooks shared by every codec, so each test that installs one resets it
 * to null before it ends. Failures are checked through their return values and the log lines
 * caught by LogCapture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "codecs/zr_karaoke_package.h"
#include "codecs/zr_master_codec.h"
#include "common/zr_files.h"
#include "dsp/resample.h"
#include "log_capture.h"
#include "support/media_encoder.h"
#include "support/test_support.h"

using orvel_test::LogCapture;

namespace {

// A decoder with a known, computed signal, for exact checks of the conversions. It accepts paths
// ending with ".fake$" (or, as a picture decoder, with "cdg").
class FakeCodec : public ZRCodecBase {
 public:
  // The base is built with id 50; with bigEndian set, every 16-bit sample is written byte-swapped
  // and getNeedEndianConversion reports it, so the master codec has to swap it back.
  FakeCodec(TDSPAudioFormat format, const char* ending = ".fake$", bool bigEndian = false)
      : ZRCodecBase(50), format_(format), ending_(ending), bigEndian_(bigEndian) {}
  bool open(OpenStruct* request) override {
    // Refuses a second open and any path that does not end, ignoring case, with ending_; on
    // success it overwrites request->format with its own format, which is how the master codec
    // learns the source format.
    if (opened_ || !request->path.endsWithNoCase(ending_)) return false;
    openedPath = request->path.utf8();
    request->format = format_;
    opened_ = true;
    return true;
  }
  // Gives each frame and channel a fixed value from -15000 to 14999; frame 1234 on channel 1 gives
  // (8638 + 1000) % 30000 - 15000 = -5362.
  static int16_t value16(long frame, int channel) {
    return static_cast<int16_t>((frame * 7 + channel * 1000) % 30000 - 15000);
  }
  // A pos of zero or more seeks first, a negative pos reads on from where the last call stopped;
  // samples are written interleaved, frame by frame.
  int getSamples(char* dst, int frames, int pos) override {
    if (!opened_) return 0;
    if (pos >= 0) position_ = pos;
    // The count is clamped to the frames left and never drops below zero: with 5000 frames, a read
    // of 1000 at 4500 yields 500.
    const int n = std::max(0, std::min(frames, format_.totalFrames - position_));
    for (int f = 0; f < n; ++f) {
      for (int c = 0; c < format_.channels; ++c) {
        const size_t at = static_cast<size_t>(f) * format_.channels + c;
        if (format_.bitsPerSample2 == 32) {
          // Float formats cycle through the floats vector by position, so with five values frame 7
          // gets floats[2]; an empty vector gives silence.
          const float v = floats.empty() ? 0.0f : floats[(position_ + f) % floats.size()];
          std::memcpy(dst + 4 * at, &v, 4);
        } else {
          int16_t v = value16(position_ + f, c);
          if (bigEndian_) v = static_cast<int16_t>(((v & 0xff) << 8) | ((v >> 8) & 0xff));
          std::memcpy(dst + 2 * at, &v, 2);
        }
      }
    }
    // The position advances by the frames asked for, not by n, so after a read past the end it
    // stays beyond the total and further reads return 0.
    position_ += frames;
    return n;
  }
  int putSamples(const char*, int) override { return 0; }
  bool getNeedEndianConversion() override { return bigEndian_; }
  // Length in seconds is the frame count over the rate, so 5000 frames at 44100 Hz is about 0.113
  // s.
  float getSeconds() override { return static_cast<float>(format_.totalFrames) / format_.sampleRate; }
  void close() override { opened_ = false; }
  const char* getCodecName() override { return "fake"; }
  // Records the last seek so tests can see whether the master codec forwarded it.
  void announceSeekToSample(int frame, bool flag) override {
    lastSeek = frame;
    lastFlag = flag;
  }
  bool canOpenStream() override { return false; }

  // Used only when the format has 32 bits per sample.
  std::vector<float> floats;
  std::string openedPath;
  // -1 means no seek has been announced yet.
  int lastSeek = -1;
  bool lastFlag = false;

 private:
  TDSPAudioFormat format_;
  const char* ending_;
  bool bigEndian_;
  bool opened_ = false;
  int position_ = 0;
};

// Every test asks for 44100 Hz stereo 32-bit float, so any other source is converted; the last
// format field is the frame count, as the fake's end-of-data arithmetic shows.
ZRCodecBase::OpenStruct deckRequest(const std::string& path) {
  ZRCodecBase::OpenStruct r;
  r.path = path;
  r.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  return r;
}

TEST(MasterCodec, Delivers48kMonoAs44100Stereo) {
  orvel_test::TempDir dir;
  constexpr int kIn = 48000;
  // Three seconds of a 1 kHz sine at amplitude 16000, to be encoded as FLAC at 48 kHz.
  std::vector<int16_t> mono(kIn * 3);
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<int16_t>(std::lrint(16000 * std::sin(2 * M_PI * 1000.0 * i / kIn)));
  const std::string path = dir.file("mono48.flac");
  const std::string why = orvel_test::encodeAudio(path, "flac", "flac", mono, 1, kIn);
  // The encoder can be unavailable on a machine; the test is then skipped rather than failed.
  if (!why.empty()) GTEST_SKIP() << why;

  ZRMasterCodec codec(50);
  auto request = deckRequest(path);
  ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
  EXPECT_EQ(request.format.sampleRate, 44100);
  EXPECT_EQ(request.format.channels, 2);
  // The reported length is the source length converted to the new rate: 144000 frames at 48 kHz
  // become 132300 at 44100 Hz.
  EXPECT_EQ(request.format.totalFrames, CalculateDestinationSamples(kIn, kIn * 3, 44100));
  EXPECT_EQ(codec.getSourceFormat().sampleRate, kIn);
  EXPECT_EQ(codec.getSourceFormat().channels, 1);

  std::vector<float> out(44100 * 2);
  for (int block = 0; block < 2; ++block) {
    ASSERT_EQ(codec.getSamples(out.data(), 44100, block * 44100), 44100);
    for (int i = 0; i < 44100; ++i) {
      const long frame = static_cast<long>(block) * 44100 + i;
      // The expected float is the sine scaled by 3.0518e-5, so about 0.488 at its peak; the 0.02
      // tolerance absorbs the resampler's error.
      const double expected = 16000 * 3.0518e-5 * std::sin(2 * M_PI * 1000.0 * frame / 44100.0);
      ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "mono goes to both channels";
      ASSERT_NEAR(out[2 * i], expected, 0.02) << "frame " << frame;
    }
  }
  // The last second is short: 48000 x 3 source frames give 132300 output frames.
  std::vector<short> shorts(44100 * 2);
  // The block starting at 88200 ends exactly at the 132300-frame total, so all 44100 frames come
  // back.
  EXPECT_EQ(codec.getSamplesShort(shorts.data(), 44100, 88200), 44100);
  for (int i = 0; i < 1000; ++i) {
    // On the short path the same sine is scaled to 16 bits by 32767.
    const double expected = 16000 * 3.0518e-5 * std::sin(2 * M_PI * 1000.0 * (88200 + i) / 44100.0) * 32767;
    ASSERT_NEAR(shorts[2 * i], expected, 0.02 * 32767);
  }
  // A read starting at the total length delivers nothing.
  EXPECT_EQ(codec.getSamplesShort(shorts.data(), 44100, 132300), 0);
}

TEST(MasterCodec, DirectShortPathEqualsSourceAndTakesNoLock) {
  orvel_test::TempDir dir;
  const std::vector<int16_t> pcm = orvel_test::testSignal(44100 * 3, 2, 44100);
  const std::string path = dir.file("direct.wav");
  // The file already has the requested rate and channel count, so no conversion stage is needed.
  ASSERT_TRUE(orvel_test::writeWav16(path, pcm, 2, 44100));
  ZRMasterCodec codec(0);
  auto request = deckRequest(path);
  ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
  EXPECT_EQ(request.format.totalFrames, 44100 * 3);

  // The float path converts each sample by 3.0518e-5.
  std::vector<float> floats(2 * 1000);
  ASSERT_EQ(codec.getSamples(floats.data(), 1000, 7777), 1000);
  // Conversion to float is exact: each delivered value equals its 16-bit source sample times
  // 3.0518e-5f, starting at interleaved index 2 * 7777.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(floats[i], pcm[2 * 7777 + i] * 3.0518e-5f);

  // While another thread holds ReadSession the direct path still reads.
  std::promise<void> locked;
  std::promise<void> release;
  // The holder takes ReadSession exclusively and only lets go after release is set, and the read
  // starts only once the first promise confirms the lock is held.
  std::thread holder([&] {
    ReadSession.enterExclusive();
    locked.set_value();
    release.get_future().wait();
    ReadSession.leaveExclusive();
  });
  locked.get_future().wait();
  std::vector<short> shorts(2 * 44100);
  auto reading =
      std::async(std::launch::async, [&] { return codec.getSamplesShort(shorts.data(), 44100, 44100); });
  // Had the 16-bit read waited for the lock, it could not finish before release, which is set only
  // after this wait, so the wait would time out at 20 s.
  const bool finishedWhileLocked = reading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Releasing before the join is needed; otherwise the holder thread would never leave the lock
  // and the join would hang.
  release.set_value();
  holder.join();
  EXPECT_TRUE(finishedWhileLocked) << "the direct 16-bit path waited for ReadSession";
  EXPECT_EQ(reading.get(), 44100);
  EXPECT_TRUE(std::equal(shorts.begin(), shorts.end(), pcm.begin() + 2 * 44100));
  codec.close();
  EXPECT_FALSE(codec.isOpen());
  // Once closed, reads return 0 frames.
  EXPECT_EQ(codec.getSamplesShort(shorts.data(), 1000, 0), 0);
}

TEST(MasterCodec, ChannelMapping) {
  struct Case {
    int sourceChannels;
    int wantedChannels;
  } cases[] = {{6, 2}, {2, 4}, {1, 2}, {2, 1}, {3, 5}};
  for (const Case& c : cases) {
    ZRMasterCodec codec(50);
    auto* fake = new FakeCodec(TDSPAudioFormat{44100, c.sourceChannels, 16, 16, 0, 10000});
    ASSERT_TRUE(codec.addCodec(fake));
    auto request = deckRequest("a.fake$");
    request.format.channels = c.wantedChannels;
    ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
    std::vector<float> out(static_cast<size_t>(c.wantedChannels) * 500);
    ASSERT_EQ(codec.getSamples(out.data(), 500, 1234), 500);
    for (int f = 0; f < 500; ++f) {
      for (int ch = 0; ch < c.wantedChannels; ++ch) {
        // Output channel ch takes source channel ch, and channels past the source reuse its last
        // one: 3 to 5 reads sources 0, 1, 2, 2, 2, and 6 to 2 keeps sources 0 and 1.
        const int from = std::min(ch, c.sourceChannels - 1);
        ASSERT_EQ(out[static_cast<size_t>(f) * c.wantedChannels + ch],
                  FakeCodec::value16(1234 + f, from) * 3.0518e-5f)
            << c.sourceChannels << " to " << c.wantedChannels << " frame " << f << " channel " << ch;
      }
    }
  }
}

TEST(MasterCodec, ShortConversionClampsAndRefusals) {
  ZRMasterCodec codec(50);
  auto* fake = new FakeCodec(TDSPAudioFormat{44100, 2, 32, 32, 0, 5000});
  // Values beyond full scale test clamping on the conversion to 16 bits.
  fake->floats = {1.0f, -1.0f, 1.5f, -1.5f, 0.5f};
  ASSERT_TRUE(codec.addCodec(fake));
  auto request = deckRequest("a.fake$");
  ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
  // Filled with 77 so any write into refused buffers shows up.
  std::vector<short> out(2 * 300, 77);
  ASSERT_EQ(codec.getSamplesShort(out.data(), 300, 0), 300);
  // Scaling by 32767 with rounding gives 32767 for 1.0, -32767 for -1.0 and 16384 for 0.5 (16383.5
  // rounded), while out-of-range values clamp to 32767 and -32768.
  const short expected[] = {32767, -32767, 32767, -32768, 16384};
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(out[2 * f], expected[f]);
    EXPECT_EQ(out[2 * f + 1], expected[f]);
  }
  std::vector<short> untouched(2 * 300, 77);
  std::vector<float> untouchedF(2 * 300, 7.0f);
  // These reads are refused: 255 frames, a negative position and a null buffer all return 0, and
  // the buffers keep their fill values.
  EXPECT_EQ(codec.getSamplesShort(untouched.data(), 255, 0), 0);
  EXPECT_EQ(codec.getSamplesShort(untouched.data(), 300, -1), 0);
  EXPECT_EQ(codec.getSamplesShort(nullptr, 300, 0), 0);
  EXPECT_EQ(codec.getSamples(untouchedF.data(), 255, 0), 0);
  EXPECT_EQ(codec.getSamples(untouchedF.data(), 300, -5), 0);
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](short v) { return v == 77; }));
  EXPECT_TRUE(std::all_of(untouchedF.begin(), untouchedF.end(), [](float v) { return v == 7.0f; }));

  // Past the end the result counts the decoded frames; the rest is the conversion of zero bytes.
  std::vector<float> tail(2 * 1000, 9.0f);
  // The fake has 5000 frames, so a 1000-frame read at 4500 reports 500 decoded frames.
  EXPECT_EQ(codec.getSamples(tail.data(), 1000, 4500), 500);
  EXPECT_EQ(tail[2 * 999], 0.0f);

  // While open, seek announcements reach the decoder with their flag; after close they are
  // dropped.
  codec.announceSeekToSample(4321, true);
  EXPECT_EQ(fake->lastSeek, 4321);
  EXPECT_TRUE(fake->lastFlag);
  codec.close();
  codec.announceSeekToSample(1, false);
  EXPECT_EQ(fake->lastSeek, 4321) << "nothing is forwarded while closed";
}

TEST(MasterCodec, BigEndianDecoderOnTheDirectPathIsSwapped) {
  ZRMasterCodec codec(50);
  ASSERT_TRUE(codec.addCodec(new FakeCodec(TDSPAudioFormat{44100, 2, 16, 16, 0, 5000}, ".fake$", true)));
  auto request = deckRequest("a.fake$");
  ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
  std::vector<short> out(2 * 400);
  ASSERT_EQ(codec.getSamplesShort(out.data(), 400, 100), 400);
  // Channel 1 of each frame must match the fake's value, which only holds if the swapped bytes
  // were swapped back.
  for (int f = 0; f < 400; ++f) ASSERT_EQ(out[2 * f + 1], FakeCodec::value16(100 + f, 1));
}

TEST(MasterCodec, RequestsAreBoundedByTheOpenLimit) {
  orvel_test::TempDir dir;
  const std::string path = dir.file("long.wav");
  ASSERT_TRUE(orvel_test::writeWav16(path, orvel_test::testSignal(44100 * 4, 2, 44100), 2, 44100));
  LogCapture log;
  ZRMasterCodec codec(50);
  auto request = deckRequest(path);
  // Asking for 5 seconds per request is clamped to 2, with exactly one warning naming both values.
  ASSERT_TRUE(codec.openFileOrStream(&request, 5.0f));
  EXPECT_EQ(log.count("WARNING: maxSecondsOnRequest=5.000s is too high, clamping to 2s"), 1) << log.joined();
  std::vector<float> out(2 * 44100 * 3, 1.0f);
  // 88200 frames is exactly two seconds at 44100 Hz and is accepted.
  EXPECT_EQ(codec.getSamples(out.data(), 88200, 0), 88200);
  log.clear();
  // Three seconds exceeds the clamped limit: the read returns 0 and logs a single line.
  EXPECT_EQ(codec.getSamples(out.data(), 44100 * 3, 0), 0)
      << "three seconds would overrun two-second buffers";
  EXPECT_EQ(log.lines().size(), 1u) << log.joined();
}

// An in-memory stream that counts its own destruction, so tests can tell whether the master codec
// deleted it.
class TrackedStream : public std::istringstream {
 public:
  TrackedStream(const std::string& bytes, std::atomic<int>* deleted)
      : std::istringstream(bytes), deleted_(deleted) {}
  ~TrackedStream() override { deleted_->fetch_add(1); }

 private:
  std::atomic<int>* deleted_;
};

TEST(MasterCodec, OwnedStreamsAreDeletedOnFailureAndAtClose) {
  orvel_test::TempDir dir;
  const std::string path = dir.file("s.wav");
  ASSERT_TRUE(orvel_test::writeWav16(path, orvel_test::testSignal(44100, 2, 44100), 2, 44100));
  const std::string bytes = orvel_test::readFile(path);
  std::atomic<int> deleted{0};

  ZRMasterCodec codec(50);
  auto request = deckRequest("pulselocker://song/42");
  // With ownsStream set the codec is responsible for the stream; the URL path is opened from the
  // stream's WAV bytes.
  request.stream = new TrackedStream(bytes, &deleted);
  request.ownsStream = true;
  ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
  std::vector<short> out(2 * 1000);
  EXPECT_EQ(codec.getSamplesShort(out.data(), 1000, 0), 1000);

  // A second open without close fails and deletes the stream it was handed.
  auto second = deckRequest(path);
  second.stream = new TrackedStream(bytes, &deleted);
  second.ownsStream = true;
  // A second open on an open codec fails, deletes the stream it was given and sets the request's
  // pointer to null, while the first stream lives on until close.
  EXPECT_FALSE(codec.openFileOrStream(&second, 1.0f));
  EXPECT_EQ(second.stream, nullptr);
  EXPECT_EQ(deleted.load(), 1);
  codec.close();
  EXPECT_EQ(deleted.load(), 2);

  // A stream nothing can read is deleted by the failed open.
  LogCapture log;
  auto bad = deckRequest("x");
  // Bytes no decoder recognises: the open fails, deletes the stream and logs "no suitable codec
  // found" once.
  bad.stream = new TrackedStream("definitely not media", &deleted);
  bad.ownsStream = true;
  EXPECT_FALSE(codec.openFileOrStream(&bad, 1.0f));
  EXPECT_EQ(bad.stream, nullptr);
  EXPECT_EQ(deleted.load(), 3);
  EXPECT_EQ(log.count("no suitable codec found"), 1);
}

// What is opened, and which log lines a failure leaves: the opening line, at most one decoder line,
// and "no suitable codec found" when decoders were tried.
struct OpenCase {
  const char* name;
  std::string path;
  // Whether openFileOrStream is expected to succeed.
  bool opens;
  // When true, a failure logs "no suitable codec found" and up to three lines; when false, only
  // the opening line.
  bool decodersTried;
};

TEST(MasterCodec, OpeningRulesAndFailures) {
  orvel_test::TempDir dir;
  const std::string text = dir.file("notes.mp3");
  ASSERT_TRUE(orvel_test::writeFile(text, std::string(3000, 'z')));
  const std::string cut = dir.file("cut.wav");
  // The length is given explicitly because the literal holds zero bytes; the WAV header stops
  // right after "fmt ".
  ASSERT_TRUE(orvel_test::writeFile(cut, std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16)));
  const std::string video = dir.file("pictures.avi");
  // The video case is added only when a picture-only file could be encoded here.
  const bool haveVideo = orvel_test::encodeVideoOnly(video, "avi").empty();
  // FLAC content under an .ogg name, which must still open.
  const std::string good = dir.file("good.ogg");
  ASSERT_EQ(orvel_test::encodeAudio(good, "flac", "flac", orvel_test::testSignal(4410, 2, 44100), 2, 44100),
            "");

  // A missing plain path tries no decoders, yet one ending in $ does; the three known URL schemes
  // try decoders and fail, while unknown schemes fail before any decoder, with or without a file
  // ending.
  std::vector<OpenCase> cases = {
      {"existing file", good, true, true},
      {"missing file", dir.file("missing.mp3"), false, false},
      {"missing path ending in $", dir.file("missing.mp3$"), false, true},
      {"text file", text, false, true},
      {"truncated file", cut, false, true},
      {"pulselocker url", "pulselocker://song/1234", false, true},
      {"lirra url", "lirra://track/abc.mp3", false, true},
      {"ipod url", "ipod-library://item/item.mp3?id=99", false, true},
      {"unknown scheme", "karnet://track/77", false, false},
      {"unknown scheme with ending", "zzz://host/file.mp3", false, false},
  };
  if (haveVideo) cases.push_back({"picture-only file", video, false, true});
  for (const OpenCase& c : cases) {
    LogCapture log;
    ZRMasterCodec codec(0);
    auto request = deckRequest(c.path);
    EXPECT_EQ(codec.openFileOrStream(&request, 1.0f), c.opens) << c.name;
    // Every open, successful or not, logs exactly one opening line naming the path.
    EXPECT_EQ(log.count("ZRMasterCodec opening '" + c.path + "'"), 1) << c.name;
    if (c.opens) continue;
    EXPECT_EQ(log.count("no suitable codec found"), c.decodersTried ? 1 : 0) << c.name << "\n"
                                                                             << log.joined();
    EXPECT_LE(log.lines().size(), c.decodersTried ? 3u : 1u) << c.name << "\n" << log.joined();
    EXPECT_FALSE(codec.isOpen());
  }
}

// Holds the last decoder made by the factory below, so tests can check which file it opened.
FakeCodec* g_lastPictureDecoder = nullptr;
ZRCodecBase* makeFakePictureDecoder(int /*id*/) {
  // The id is ignored; the fake accepts paths ending in "cdg" and claims one second of 44100
  // frames.
  g_lastPictureDecoder = new FakeCodec(TDSPAudioFormat{44100, 2, 16, 16, 0, 44100}, "cdg");
  return g_lastPictureDecoder;
}

TEST(MasterCodec, KaraokePairOpensTheCdg) {
  orvel_test::TempDir dir;
  // An upper-case extension, to check that the .cdg beside it is still found.
  const std::string mp3 = dir.file("song.MP3");
  ASSERT_EQ(
      orvel_test::encodeAudio(mp3, "mp3", "libmp3lame", orvel_test::testSignal(44100, 2, 44100), 2, 44100),
      "");
  {
    // Without a .cdg beside it the mp3 opens as audio.
    ZRMasterCodec codec(0);
    auto request = deckRequest(mp3);
    EXPECT_TRUE(codec.openFileOrStream(&request, 1.0f));
  }
  const std::string cdg = dir.file("song.cdg");
  // 2400 zero bytes are enough for the fake, which never reads the file.
  ASSERT_TRUE(orvel_test::writeFile(cdg, std::string(2400, '\0')));
  {
    // No picture decoder is installed: the .cdg is refused cleanly.
    LogCapture log;
    ZRMasterCodec codec(0);
    auto request = deckRequest(mp3);
    EXPECT_FALSE(codec.openFileOrStream(&request, 1.0f));
    EXPECT_EQ(log.count("no suitable codec found"), 1) << log.joined();
  }
  // The factory is process-wide; it is reset at the end of this test.
  ZRMasterCodec::setVideoDecoderFactory(&makeFakePictureDecoder);
  {
    ZRMasterCodec codec(0);
    auto request = deckRequest(mp3);
    ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
    ASSERT_NE(g_lastPictureDecoder, nullptr);
    EXPECT_EQ(g_lastPictureDecoder->openedPath, cdg);
    // With a .cdg beside the mp3, the open codec is the picture decoder itself, opened on the .cdg
    // path.
    EXPECT_EQ(codec.getOpenCodec(), g_lastPictureDecoder);
  }
  {
    // Master codecs above id 49 (sampler slots) hold no picture decoder.
    g_lastPictureDecoder = nullptr;
    ZRMasterCodec codec(50);
    // Constructing a master codec with id 50 does not call the factory.
    EXPECT_EQ(g_lastPictureDecoder, nullptr);
  }
  ZRMasterCodec::setVideoDecoderFactory(nullptr);
}

// Always reports failure, so the open must go on to the second extractor.
int failingExtractor(char*, char*, unsigned, char*) {
  return 0;
}
int fallbackExtractor(char* zip, char* folder, unsigned overwrite, char* cdgName) {
  // Refuses a null zip or a zero overwrite flag; otherwise writes a.cdg and a.mp3 into the folder,
  // names the .cdg and returns 1.
  if (!zip || !overwrite) return 0;
  const std::string base = std::string(folder) + "/a";
  orvel_test::writeFile(base + ".cdg", std::string(2400, '\0'));
  orvel_test::writeFile(base + ".mp3", "sound");
  std::strcpy(cdgName, "a.cdg");
  return 1;
}

TEST(MasterCodec, ZipPackages) {
  orvel_test::TempDir dir;
  const std::string zip = dir.file("a.zip");
  // Only the zip signature and some text; it is never really unpacked.
  ASSERT_TRUE(orvel_test::writeFile(zip, "PK\x03\x04 package"));
  {
    LogCapture log;
    ZRMasterCodec codec(0);
    auto request = deckRequest(zip);
    EXPECT_FALSE(codec.openFileOrStream(&request, 1.0f));
    // With no extractors installed the open fails with two lines: the opening line and the reason.
    EXPECT_EQ(log.lines().size(), 2u) << "opening and the reason\n" << log.joined();
  }
  // The package is unpacked into a private folder under the unpack root, and that folder goes at close.
  orvel_test::TempDir root;
  ZRKaraokePackages::setUnpackRoot(ZRString(root.path().c_str()));
  // The first extractor fails, so success here depends on the codec falling back to the second.
  ZRMasterCodec::setZipCdgExtractors(&failingExtractor, &fallbackExtractor);
  ZRMasterCodec::setVideoDecoderFactory(&makeFakePictureDecoder);
  {
    ZRMasterCodec codec(0);
    auto request = deckRequest(zip);
    ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
    const std::string opened = g_lastPictureDecoder->openedPath;
    // The picture decoder's path lies in a folder named "orvel-karaoke-" plus a suffix under the
    // unpack root.
    EXPECT_EQ(opened.rfind(root.path() + "/orvel-karaoke-", 0), 0u) << opened;
    // The size check guarantees the six-character substring below is in range.
    ASSERT_GT(opened.size(), 5u);
    EXPECT_EQ(opened.substr(opened.size() - 6), "/a.cdg");
    // The sound file is expected beside the .cdg, with the same name and an mp3 ending.
    EXPECT_TRUE(FileExists(ZRString((opened.substr(0, opened.size() - 3) + "mp3").c_str())));
    codec.close();
    // Closing removes the package's private folder, so the unpack root ends empty.
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
  }
  // Resets every static hook so later tests see the defaults.
  ZRMasterCodec::setVideoDecoderFactory(nullptr);
  ZRMasterCodec::setZipCdgExtractors(nullptr, nullptr);
  ZRKaraokePackages::setUnpackRoot(ZRString());
}

TEST(MasterCodec, ResampledBlocksReadInSequenceAreComplete) {
  // 48 kHz stereo read in one-second blocks of 44100 frames: every block is full up to the end.
  orvel_test::TempDir dir;
  const std::string path = dir.file("s48.mp3");
  // Four seconds at 48 kHz give about 176400 frames at 44100 Hz, enough for three full blocks even
  // with encoder padding.
  const std::string why = orvel_test::encodeAudio(path, "mp3", "libmp3lame",
                                                  orvel_test::testSignal(48000 * 4, 2, 48000), 2, 48000);
  if (!why.empty()) GTEST_SKIP() << why;
  ZRMasterCodec codec(1);
  auto request = deckRequest(path);
  ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
  std::vector<short> block(2 * 44100);
  // Each block starts where the previous ended; any short block means the resampler lost frames at
  // a block boundary.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(codec.getSamplesShort(block.data(), 44100, i * 44100), 44100) << i;
}

}  // namespace
