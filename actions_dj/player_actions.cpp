/*
 * Passes each block of the master mix to the parts that consume it and answers two engine queries.
 * The recording callback hands the block to the video recorder while it records, to the broadcast,
 * to the sampler recorder and, for stereo blocks, to the tap that installMasterAudioTap sets
 * through a shared hand-over. The filler callback takes its next file off the automix list, and
 * GetMasterDeck picks a deck by crossfader position and by which deck plays.
 */
#include "actions_dj/player_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "actions_dj/action_support.h"
#include "actions_dj/zr_engine.h"
#include "codecs/zr_audio_broadcast.h"
#include "codecs/zr_video_recorder.h"
#include "common/zr_audio_hand_over.h"
#include "common/zr_preferences.h"
#include "database/zr_list.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_preview_player.h"
#include "dsp/engine/zr_sampler_player.h"
#include "dsp/engine/zr_simple_mix_zone.h"

namespace {

// The callback reads the tap through a Reader while installMasterAudioTap replaces it with
// exchange; the static is created on first use.
ZRAudioHandOver<MasterAudioTap>& masterTap() {
  static ZRAudioHandOver<MasterAudioTap> tap;
  return tap;
}

bool playsTrack(CSoundSource* deck) {
  return deck->GetLength() > 0 && deck->IsPlaying();
}

}  // namespace

int audioVideoRecCallback(float* master, int frames, int channels, void* data) {
  if (auto* video = static_cast<ZRVideoRecorder*>(data); video != nullptr && video->isRecording()) {
    video->putAudioSamples(master, frames);
  }
  if (ZRAudioBroadcast* broadcast = theEngine().audioBroadcast) broadcast->putSamples(master, frames);
  ZRSamplerPlayer::audioRecCallback(master, frames, channels);
  // Only stereo blocks reach the tap, while the sampler recorder above gets every block whatever
  // the channel count.
  if (channels == 2) {
    ZRAudioHandOver<MasterAudioTap>::Reader tap(masterTap());
    if (tap.get() != nullptr) (*tap.get())(master, frames);
  }
  return frames;
}

void installMasterAudioTap(MasterAudioTap tap) {
  // An empty function installs null, so the callback finds no tap and skips the call.
  std::unique_ptr<MasterAudioTap> next = tap ? std::make_unique<MasterAudioTap>(std::move(tap)) : nullptr;
  masterTap().exchange(std::move(next), "the master audio tap");
}

void FPreviewEnded(int, int, int) {
  if (theEngine().previewPlayer != nullptr) theEngine().previewPlayer->Close();
}

void FillerPlayerGetNextFileCallback(char* path, float* gainDb, double* mixIn, double* mixOut, void*) {
  // Every early return leaves these values: an empty path, gain 0, mix in 0 and mix out -1.
  path[0] = '\0';
  *gainDb = 0.0f;
  *mixIn = 0.0;
  *mixOut = -1.0;
  ZRList* list = automixList();
  if (list == nullptr) return;
  const int count = list->getCount();
  if (count <= 0) return;
  int row = 0;
  if (settingOn(settings::Random)) {
    // rand() / 2^31 lies in [0, 1) while RAND_MAX is below 2^31: with 10 rows, rand() = 1073741824
    // gives 0.5 × 10, so row 5; the clamp keeps the row inside the list.
    row = std::clamp(static_cast<int>(std::floor(std::rand() / 2147483648.0 * count)), 0, count - 1);
  }
  TZRListTrack line;
  TZRDatabaseTrack track;
  if (!list->getRowDataFull(row, &line, &track)) return;
  char utf8[ZRSimpleMixZone::kPathBytes];
  if (!track.tags[kTagFileName].toUTF8(utf8, sizeof utf8) || utf8[0] == '\0') return;
  // Only the row read above; when the list changed meanwhile, nothing is taken this time.
  if (!list->removeRowIfTrack(row, line.trackId, true)) return;
  std::memcpy(path, utf8, std::strlen(utf8) + 1);
}

CSoundSource* GetMasterDeck() {
  CSoundSource* a = theEngine().decks[0];
  CSoundSource* b = theEngine().decks[1];
  if (a == nullptr || b == nullptr) return nullptr;
  const int crossfader = theEngine().mixer != nullptr ? theEngine().mixer->GetCrossfaderPosition() : 0;
  // Positions from 64 up prefer the second deck, and without a mixer the position counts as 0. The
  // other deck is taken only when the preferred one is empty or stopped and the other plays:
  // position 100 with the second deck stopped and the first playing returns the first.
  CSoundSource* preferred = crossfader >= 64 ? b : a;
  CSoundSource* other = preferred == a ? b : a;
  return !playsTrack(preferred) && playsTrack(other) ? other : preferred;
}
