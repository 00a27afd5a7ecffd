/*
 * Analyses one track file and stores the result in the database. The codec opens the file, and it
 * is decoded block by block, each block filling kPointsPerBlock points of the onset, RMS and
 * low-band curves. The detector derives tempo, key, gain and beat marks from those curves. The
 * database then gets the track's tempo, length, key and gain, and afterwards its stripe. One
 * instance keeps one codec, detector and display processor and reuses them for every file it
 * analyses.
 */
#include "dsp/engine/zr_batch_audio_detection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/zr_master_codec.h"
#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "dsp/audio_display_processing.h"
#include "dsp/zr_audio_detection.h"

namespace {

constexpr int kBlockFrames = kEngineFrameRate;
constexpr int kPointsPerBlock = 441;
// The codec's id for the background analysis.
constexpr int kBatchCodecId = 30;

}  // namespace

ZRBatchAudioDetection::ZRBatchAudioDetection(const ZRString& stripes, bool firstGeneration, bool steadyMode)
    : stripesFolder(stripes), requestFormat{kEngineFrameRate, 2, 32, 32, 0, 0} {
  codec = new ZRMasterCodec(kBatchCodecId);
  detection = ZRAudioDetection::create(true, firstGeneration, steadyMode);
  if (detection) detection->setMarkValues(55.0f, 65.0f);
  display = new ZRAudioDisplayProcessing(kBlockFrames, true, true, true, true, true);
}

ZRBatchAudioDetection::~ZRBatchAudioDetection() {
  delete codec;
  delete detection;
  delete display;
}

void ZRBatchAudioDetection::analyzeFileAndUpdateDatabase(const ZRString& path, int /*unused*/) {
  if (!codec || !detection) return;
  ZRCodecBase::OpenStruct request;
  request.path = path;
  request.format = requestFormat;
  if (!codec->openFileOrStream(&request, 1.0f)) return;
  const int announced = request.format.totalFrames;
  // A length the codec cannot announce, or one at kMaxFrames or beyond, ends the analysis before
  // any decoding.
  if (announced <= 0 || announced >= kMaxFrames) {
    codec->close();
    return;
  }
  // The announced length is an estimate (a VBR MP3 without its header is off by a second or more): the
  // track is read as long as the decoder delivers, and its decoded length is what is stored.
  int totalFrames = announced;
  // Whole blocks, rounded up: a length of 2.5 blocks gives 3.
  int seconds = (totalFrames + kBlockFrames - 1) / kBlockFrames;
  std::vector<short> block(2 * static_cast<size_t>(kBlockFrames));
  std::vector<float> onsets, rms, lowBand;
  const auto sizeFor = [&](int blocks) {
    // One point per 1/kPointsPerBlock of a block, plus one spare; resize keeps the points already
    // written and zeroes any new ones.
    const size_t points = static_cast<size_t>(blocks) * kPointsPerBlock + 1;
    onsets.resize(points, 0.0f);
    rms.resize(points, 0.0f);
    lowBand.resize(points, 0.0f);
  };
  sizeFor(seconds);

  detection->resetAndStartProcessing(totalFrames, 0);
  display->reset();
  float displayScale = 1.0f;
  int read = 0;
  for (int b = 0; b < seconds; ++b) {
    const bool lengthKnown = codec->getDecodedLength() >= 0;
    // Until the decoder has met the end, the last block is read whole: the track may go on.
    const int wanted = lengthKnown || b < seconds - 1 ? std::min(kBlockFrames, totalFrames - kBlockFrames * b)
                                                      : kBlockFrames;
    const int got = codec->getSamplesShort(
        block.data(), std::max(wanted, ZRMasterCodec::kMinFramesPerRequest), kBlockFrames * b);
    // A negative result counts as no frames.
    const int n = std::clamp(got, 0, wanted);
    read = kBlockFrames * b + n;
    const size_t at = static_cast<size_t>(kPointsPerBlock) * b;
    display->process(block.data(), n, 2, rms.data() + at, lowBand.data() + at, nullptr, nullptr, nullptr);
    const float m = display->getMaxValue();
    detection->process(block.data(), n, 2, onsets.data() + at, 0);
    // The scale comes from the display maximum read after the last block where it exceeded 0.05;
    // quieter reads leave it as it was.
    if (m > 0.05f) displayScale = 1.0f / m;
    const int decoded = codec->getDecodedLength();
    // Three cases, in order: a known decoded length wins, capped below kMaxFrames. A full last
    // block with room left extends the track by one block, so decoding goes on. A short last block
    // ends it at what was read.
    if (decoded >= 0) {
      totalFrames = std::min(decoded, kMaxFrames - 1);
    } else if (b == seconds - 1 && n == kBlockFrames && read < kMaxFrames - kBlockFrames) {
      totalFrames = read + kBlockFrames;
    } else if (b == seconds - 1) {
      totalFrames = read;
    }
    const int needed = (totalFrames + kBlockFrames - 1) / kBlockFrames;
    // The block count follows the new length but never drops to the block in hand: with an
    // estimate of 3 blocks and a full third block, totalFrames becomes read plus one block, so
    // needed is 4 and the loop runs a fourth block.
    if (needed != seconds && needed > b) {
      seconds = needed;
      sizeFor(seconds);
    }
    // A block shorter than asked for means the decoder has run out.
    if (n < wanted) break;
  }
  codec->close();
  // The stored length never exceeds the frames actually decoded.
  totalFrames = std::min(totalFrames, read);
  seconds = (totalFrames + kBlockFrames - 1) / kBlockFrames;
  if (totalFrames <= 0) return;
  const int points = seconds * kPointsPerBlock;

  // The beat marks go into the low band, which the stripe keeps.
  if (!detection->detectAudioFeatures(onsets.data(), points, -1, lowBand.data())) {
    ZRLOG("batch ended1");
    return;
  }
  const float bpm = detection->getAverageBPM();
  char keyText[ZRAudioDetection::kKeyNameSize] = {};
  detection->getPitchKeyName(keyText);
  const float gain = detection->getAutoGain();
  // Milliseconds counting 44.1 frames to the millisecond, rounded.
  const int durationMs = static_cast<int>(lrint(totalFrames / 44.1));

  ZRDatabase* database = ZRDatabase::getInstance();
  if (!database) return;
  database->updateTrack(path, bpm, durationMs, false, keyText, true, gain, ZRString(), 0.0f);
  TZRDatabaseTrack record;
  // The stripe is saved only if the track is found by its path after the update.
  if (database->getTrackIdOnlyIfFound(-1, path, &record)) {
    ZRDatabase::saveStripe(&record, stripesFolder, detection, detection->isBeatGridSuitableForAlwaysInSync(),
                           displayScale, onsets.data(), rms.data(), lowBand.data(), points);
    database->updateTrackMerge(&record, false);
  }
}
