#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/zr_audio_recorder.h"
#include "codecs/zr_decoder_aiff.h"
#include "codecs/zr_decoder_wav.h"
#include "codecs/zr_unfinished_recordings.h"
#include "recorder_test_util.h"
#include "support/test_support.h"

namespace {

constexpr int kFrames = 2 * 44100 + 1234;

// Records kFrames of the known signal in a child process, which is killed with SIGKILL once it has
// handed over everything and the writer thread has had time for three passes. The journal folder (when
// given) notes the recording as in progress.
void recordAndKill(const std::string& path, const std::string& journal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    if (!journal.empty()) ZRUnfinishedRecordings::setJournalFolder(ZRString(journal.c_str()));
    auto* recorder = new ZRAudioRecorder(1, 0);
    if (!recorder->open(ZRString(path.c_str()))) _exit(1);
    recorder_test::feed(*recorder, recorder_test::knownSignal(kFrames, 2), 2, true);
    ZRThread::sleep_ms(3 * ZRAudioRecorder::kDrainIntervalMs);
    const char done = 1;
    if (write(fds[1], &done, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 30000), 1) << "the recording child did not finish feeding";
  char done = 0;
  ASSERT_EQ(read(fds[0], &done, 1), 1);
  close(fds[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

// The sample-data size the header of a written WAV or AIFF file gives.
uint32_t headerDataBytes(const std::string& path) {
  const std::string bytes = orvel_test::readFile(path);
  if (bytes.size() < 54) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.compare(0, 4, "RIFF") == 0) return b[40] | (b[41] << 8) | (b[42] << 16) | (uint32_t(b[43]) << 24);
  return ((uint32_t(b[42]) << 24) | (b[43] << 16) | (b[44] << 8) | b[45]) - 8;
}

size_t headerBytes(const std::string& path) {
  return path.find(".wav") != std::string::npos ? 44 : 54;
}

// A recording cut by a kill: its header already covers nearly all of what reached the file, the
// program's readers find every frame handed over, and the repair (when the file is next opened, or at the
// next start through the journal) makes the header cover them exactly.
TEST(RecorderKill, RecordingCutByAKillReadsBackWithItsAudio) {
  const std::vector<int16_t> expected =
      recorder_test::expectedSamples(recorder_test::knownSignal(kFrames, 2));
  for (const char* name : {"killed.wav", "killed.aiff"}) {
    orvel_test::TempDir dir;
    const std::string path = dir.file(name);
    const std::string journal = dir.file("journal/");
    recordAndKill(path, journal);
    const size_t fileBytes = std::filesystem::file_size(path);
    EXPECT_EQ(fileBytes, headerBytes(path) + kFrames * 4u) << name;
    // Patched as the file grew: at most one patch period behind.
    EXPECT_GE(headerDataBytes(path) + ZRPcmFileCodec::kPatchEveryFrames * 4u, kFrames * 4u) << name;

    // The program's own reader takes every frame, header short or not.
    {
      ZRDecoderWav wav(1);
      ZRDecoderAiff aiff(1);
      ZRPcmFileCodec& reader = std::string(name).find("wav") != std::string::npos
                                   ? static_cast<ZRPcmFileCodec&>(wav)
                                   : static_cast<ZRPcmFileCodec&>(aiff);
      ZRCodecBase::OpenStruct request;
      request.path = ZRString(path.c_str());
      ASSERT_TRUE(reader.open(&request)) << name;
      EXPECT_EQ(request.format.totalFrames, kFrames) << name;
      std::vector<int16_t> got(static_cast<size_t>(kFrames) * 2);
      ASSERT_EQ(reader.getSamples(reinterpret_cast<char*>(got.data()), kFrames, 0), kFrames) << name;
      if (std::string(name).find("aiff") != std::string::npos) {
        for (int16_t& v : got) v = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v)));
      }
      EXPECT_EQ(got, expected) << name;
      reader.close();
    }

    // The next start repairs what the journal names, and empties it.
    ZRUnfinishedRecordings::setJournalFolder(ZRString(journal.c_str()));
    EXPECT_FALSE(std::filesystem::is_empty(journal)) << name;
    ZRUnfinishedRecordings::repairJournaled();
    ZRUnfinishedRecordings::setJournalFolder(ZRString());
    EXPECT_TRUE(std::filesystem::is_empty(journal)) << name;
    EXPECT_EQ(headerDataBytes(path), kFrames * 4u) << name;
    EXPECT_EQ(std::filesystem::file_size(path), fileBytes) << name;

    // Through the master codec (FFmpeg) as a deck reads it.
    const recorder_test::Decoded d = recorder_test::readBack(path, 2);
    ASSERT_TRUE(d.opened) << name;
    EXPECT_EQ(d.totalFrames, kFrames) << name;
    EXPECT_EQ(d.samples, expected) << name;
  }
}

// A header left at zero data bytes (a recording killed before its first patch) is repaired when the
// master codec opens the file; a finished file with a chunk behind its samples is left as it is.
TEST(RecorderKill, UnfinishedHeaderIsRepairedWhenOpened) {
  orvel_test::TempDir dir;
  const std::vector<int16_t> samples = recorder_test::expectedSamples(recorder_test::knownSignal(4410, 2));
  const std::string cut = dir.file("cut.wav");
  ASSERT_TRUE(orvel_test::writeWav16(cut, samples, 2, 44100));
  {
    std::string bytes = orvel_test::readFile(cut);
    for (int i = 0; i < 4; ++i) bytes[40 + i] = 0;
    ASSERT_TRUE(orvel_test::writeFile(cut, bytes));
  }
  const std::string tagged = dir.file("tagged.wav");
  ASSERT_TRUE(orvel_test::writeWav16(tagged, samples, 2, 44100));
  const std::string original = orvel_test::readFile(tagged) + std::string("LIST\x04\0\0\0INFO", 12);
  ASSERT_TRUE(orvel_test::writeFile(tagged, original));

  const recorder_test::Decoded d = recorder_test::readBack(cut, 2);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(d.totalFrames, 4410);
  EXPECT_EQ(d.samples, samples);
  EXPECT_EQ(headerDataBytes(cut), 4410u * 4);

  EXPECT_EQ(recorder_test::readBack(tagged, 2).totalFrames, 4410);
  EXPECT_EQ(orvel_test::readFile(tagged), original);
}

}  // namespace
