#include "actions_dj/master_deck.h"

#include "actions_dj/action_support.h"
#include "actions_dj/zr_engine.h"
#include "common/zr_engine_rate.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"

namespace {

constexpr int kMinFramesLeft = kEngineFrameRate;  // 1 s

bool qualifies(CSoundSource* deck) {
  return deckPlaysFreely(deck) && deck->GetDirection() >= 0 &&
         deck->GetLength() - deck->GetCurrentPos() >= kMinFramesLeft;
}

// Whether a deck on crossfader side `side` (-1 thru, 0 A, 1 B) is heard at crossfader position
// `crossfader`: thru always, side A below aBelow, side B from bFrom on.
bool heard(int side, int crossfader, int aBelow, int bFrom) {
  if (side == 0) return crossfader < aBelow;
  if (side == 1) return crossfader >= bFrom;
  return side == -1;
}

}  // namespace

bool deckPlaysFreely(CSoundSource* deck) {
  if (deck == nullptr || deck->GetLength() <= 0 || !deck->IsPlaying() || deck->IsScratching() ||
      deck->GetBrake() != 0) {
    return false;
  }
  const TLoopInfo loop = deck->GetLoopInfo();
  return !(loop.active && loop.length < deck->GetCurrentBeatSize());
}

int getMasterDeckIndex(int exclude) {
  if (theEngine().mixer == nullptr) return 0;
  const int crossfader = theEngine().mixer->GetCrossfaderPosition();
  // The strict pass, then the loose one: {side A heard below, side B heard from}.
  constexpr int kPasses[2][2] = {{64, 64}, {96, 33}};
  for (const auto& pass : kPasses) {
    for (int deck = 0; deck < 2; ++deck) {
      if (deck == exclude || !qualifies(deckAt(deck))) continue;
      if (heard(theEngine().mixer->GetCrossfaderChannel(deck), crossfader, pass[0], pass[1])) return deck;
    }
  }
  return exclude == 0 ? 1 : 0;
}
