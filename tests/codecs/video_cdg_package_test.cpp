/*
 * Checks that a zip holding an MP3 and a CDG stream opens through ZRMasterCodec as a CDG video
 * decoder with sound. The zip is unpacked into a private folder under a root the fixture chooses,
 * and that folder is removed when the last player closes it. SetUp encodes one two-second stereo
 * MP3, points ZRKaraokePackages at root_ and installs karaoke support. package() builds each zip
 * from that MP3 and a generated CDG stream, and unpacked() finds the folder the codec made.
 * TearDown resets the factory, the extractors and the root only if SetUp got as far as reading the
 * MP3.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/zr_decoder_video.h"
#include "codecs/zr_karaoke_package.h"
#include "codecs/zr_master_codec.h"
#include "common/zip_test_builder.h"
#include "common/zr_files.h"
#include "log_capture.h"
#include "support/media_encoder.h"
#include "support/test_support.h"
#include "video_cdg_media.h"

namespace {

using namespace orvel_test;

// The format asks for 44100 Hz stereo with both bit fields at 16 and the last two fields zero.
ZRCodecBase::OpenStruct deckRequest(const std::string& path) {
  ZRCodecBase::OpenStruct r;
  r.path = ZRString(path);
  r.format = TDSPAudioFormat{44100, 2, 16, 16, 0, 0};
  return r;
}

std::string cdgBytes() {
  // 600 border-preset packets, of which the first two are overwritten, so the stream begins with a
  // colour table and a memory preset.
  std::vector<CdgPacket> packets(600, cdgBorderPreset(1));
  packets[0] = cdgLoadColors(true, {{0, 0, 0}, {15, 15, 15}});
  packets[1] = cdgMemoryPreset(0);
  std::string bytes;
  // Packets are joined as raw bytes, each adding p.size() bytes.
  for (const CdgPacket& p : packets) bytes.append(reinterpret_cast<const char*>(p.data()), p.size());
  return bytes;
}

// method is the zip compression method number; these tests use 0 (stored), 8 (deflate) and 12
// (bzip2).
ZipMember member(const std::string& name, const std::string& data, unsigned method) {
  ZipMember m;
  m.name = name;
  m.data = data;
  m.method = method;
  return m;
}

class VideoCdgPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string mp3 = dir_.file("tone.mp3");
    // 2 * 44100 stereo frames at 44100 Hz give two seconds of sound. A non-empty return is the
    // reason encoding could not be done, and the test is then skipped.
    const std::string why = encodeAudio(mp3, "mp3", "libmp3lame", testSignal(2 * 44100, 2, 44100), 2, 44100);
    if (!why.empty()) GTEST_SKIP() << why;
    mp3_ = readFile(mp3);
    // Every package is unpacked under root_, so unpacked() and the emptiness checks see only what
    // this test created.
    ZRKaraokePackages::setUnpackRoot(ZRString(root_.path()));
    installKaraokeSupport();
  }
  void TearDown() override {
    // A skipped SetUp leaves mp3_ empty and has installed nothing, so nothing needs resetting.
    if (mp3_.empty()) return;
    ZRMasterCodec::setVideoDecoderFactory(nullptr);
    ZRMasterCodec::setZipCdgExtractors(nullptr, nullptr);
    ZRKaraokePackages::setUnpackRoot(ZRString());
  }
  // Only the audio member's method varies; the CDG member is always deflated. A failed write is
  // reported, but the path is still returned.
  std::string package(const std::string& name, unsigned audioMethod) {
    const std::string zip = dir_.file(name + ".zip");
    EXPECT_TRUE(writeFile(
        zip, buildZip({member(name + ".mp3", mp3_, audioMethod), member(name + ".cdg", cdgBytes(), 8)})));
    return zip;
  }
  // The one private folder a package is unpacked into ("" when there is none), with a trailing '/'.
  std::string unpacked() const {
    std::vector<std::string> folders;
    // Every entry of root_ counts, files included, so a stray file also makes the result empty.
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
      folders.push_back(entry.path().string() + "/");
    }
    return folders.size() == 1 ? folders[0] : std::string();
  }
  TempDir dir_;
  TempDir root_;
  std::string mp3_;
};

TEST_F(VideoCdgPackage, PackageIsExtractedOpenedAndCleanedUp) {
  // Stored, deflate (minizip) and bzip2 (the streaming extractor) audio members.
  for (unsigned method : {0u, 8u, 12u}) {
    const std::string name = "song" + std::to_string(method);
    const std::string zip = package(name, method);
    // The stream is opened through the master codec so that the test checks which decoder it picks
    // for a zip.
    ZRMasterCodec codec(0);
    auto request = deckRequest(zip);
    ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f)) << method;
    auto* video = dynamic_cast<ZRDecoderVideo*>(codec.getOpenCodec());
    ASSERT_NE(video, nullptr) << method;
    EXPECT_TRUE(video->IsCDG());
    EXPECT_FALSE(video->isSilent()) << method;
    // Whatever the member's method, the unpacked MP3 must match the encoded bytes exactly.
    EXPECT_EQ(readFile(unpacked() + name + ".mp3"), mp3_) << method;
    std::vector<short> block(2 * 44100);
    // Reads 44100 stereo frames from frame 0 into 2 * 44100 shorts; the whole second must come
    // back.
    EXPECT_EQ(codec.getSamplesShort(block.data(), 44100, 0), 44100);
    codec.close();
    // Closing the only user removes its private folder, leaving root_ empty.
    EXPECT_TRUE(std::filesystem::is_empty(root_.path())) << method;
  }
}

TEST_F(VideoCdgPackage, TwoPlayersShareOneExtraction) {
  const std::string zip = package("shared", 8);
  ZRMasterCodec deck(0);
  // A second codec with another id (40) opens the very same zip.
  ZRMasterCodec preview(40);
  auto a = deckRequest(zip);
  auto b = deckRequest(zip);
  ASSERT_TRUE(deck.openFileOrStream(&a, 1.0f));
  ASSERT_TRUE(preview.openFileOrStream(&b, 1.0f));
  const std::string folder = unpacked();
  ASSERT_FALSE(folder.empty());
  const ZRString cdg(folder + "shared.cdg");
  // The single shared folder has two users registered for its CDG path.
  EXPECT_EQ(ZRKaraokePackages::users(cdg), 2);
  deck.close();
  // The files outlive the deck's close because the preview still uses them.
  EXPECT_TRUE(FileExists(cdg));
  EXPECT_TRUE(FileExists(ZRString(folder + "shared.mp3")));
  std::vector<short> block(2 * 44100);
  // The preview still plays: one second read starting at frame 44100.
  EXPECT_EQ(preview.getSamplesShort(block.data(), 44100, 44100), 44100);
  preview.close();
  // The last close removes the folder and drops the user count to zero.
  EXPECT_TRUE(std::filesystem::is_empty(root_.path()));
  EXPECT_EQ(ZRKaraokePackages::users(cdg), 0);
}

// A run killed while a package was open leaves its private folder behind; the next start removes it, and
// only it: not the folder of a run still going (this one), a folder named without a process id, or a link.
TEST_F(VideoCdgPackage, StartRemovesOnlyWhatEndedRunsLeftBehind) {
  // A child that exits at once and is then reaped gives the process id of a run that has ended,
  // for naming the leftover folder.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  namespace fs = std::filesystem;
  const fs::path root = root_.path();
  const auto folderWithAFile = [](const fs::path& folder) {
    fs::create_directories(folder);
    EXPECT_TRUE(writeFile((folder / "song.cdg").string(), cdgBytes()));
  };
  // Folders are named orvel-karaoke-<pid>-<suffix>; "unnamed" lacks the pid part.
  const fs::path ended = root / ("orvel-karaoke-" + std::to_string(child) + "-a1b2c3");
  const fs::path running = root / ("orvel-karaoke-" + std::to_string(getpid()) + "-d4e5f6");
  const fs::path unnamed = root / "orvel-karaoke-g7h8i9";
  const fs::path elsewhere = dir_.path() + "/kept";
  folderWithAFile(ended);
  folderWithAFile(running);
  folderWithAFile(unnamed);
  folderWithAFile(elsewhere);
  // The link's name carries the ended pid but points outside root; only the link may stay, and its
  // target must stay untouched.
  const fs::path link = root / ("orvel-karaoke-" + std::to_string(child) + "-j0k1l2");
  fs::create_directory_symlink(elsewhere, link);

  ZRKaraokePackages::removeLeftoversOfEndedRuns();

  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running / "song.cdg"));
  EXPECT_TRUE(fs::exists(unnamed / "song.cdg"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(elsewhere / "song.cdg"));
}

TEST_F(VideoCdgPackage, LoosePairOpensTheCdgWithItsSound) {
  // The upper-case ".MP3" sits beside a lower-case ".cdg" and the pair is still matched.
  const std::string mp3 = dir_.file("Pair.MP3");
  ASSERT_TRUE(writeFile(mp3, mp3_));
  ASSERT_TRUE(writeFile(dir_.file("Pair.cdg"), cdgBytes()));
  ZRMasterCodec codec(1);
  auto request = deckRequest(mp3);
  ASSERT_TRUE(codec.openFileOrStream(&request, 1.0f));
  auto* video = dynamic_cast<ZRDecoderVideo*>(codec.getOpenCodec());
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->IsCDG());
  EXPECT_FALSE(video->isSilent());
  // The decoder is registered under the codec's id, 1.
  EXPECT_EQ(ZRDecoderVideo::getCodecById(1), video);
  codec.close();
  EXPECT_TRUE(FileExists(ZRString(mp3)));  // loose files are never deleted
}

TEST_F(VideoCdgPackage, PackageWithoutGraphicsFailsCleanly) {
  const std::string zip = dir_.file("plain.zip");
  ASSERT_TRUE(writeFile(zip, buildZip({member("plain.mp3", mp3_, 8)})));
  LogCapture log;
  ZRMasterCodec codec(0);
  auto request = deckRequest(zip);
  EXPECT_FALSE(codec.openFileOrStream(&request, 1.0f));
  // Exactly one such log line must appear; the joined log is printed on failure.
  EXPECT_EQ(log.count("holds no CDG graphics that could be unpacked"), 1) << log.joined();
  // A refused package leaves no folder behind.
  EXPECT_TRUE(std::filesystem::is_empty(root_.path()));
}

}  // namespace
