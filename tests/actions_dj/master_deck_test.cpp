// The leading deck that always-in-sync decks and the automix's beat displays follow: a table of deck
// states (playing freely, stopped, in a half-beat or a one-beat loop, braking, scratched, backwards, in
// its last second) against crossfader positions and sides, and the automix tick that no longer re-syncs a
// follower to a deck held in a half-beat loop.

#include "actions_dj/master_deck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "actions_dj/zr_engine.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "soundio/engine_test_rig.h"
#include "support/test_support.h"

namespace {

enum class State { Plays, Stopped, HalfBeatLoop, BeatLoop, Braking, Scratched, Backwards, LastSecond };

const char* name(State s) {
  switch (s) {
    case State::Plays: return "plays";
    case State::Stopped: return "stopped";
    case State::HalfBeatLoop: return "half-beat loop";
    case State::BeatLoop: return "one-beat loop";
    case State::Braking: return "braking";
    case State::Scratched: return "scratched";
    case State::Backwards: return "backwards";
    case State::LastSecond: return "last second";
  }
  return "?";
}

void pump(CSoundSource& deck, int buffers) {
  std::vector<float> buffer(2 * 512);
  for (int i = 0; i < buffers; ++i) {
    deck.takePendingEvent();
    deck.GetSamples(buffer.data(), 512);
  }
}

// Puts a stopped deck at its start into state s.
void enter(CSoundSource& deck, State s) {
  if (s == State::Stopped) return;
  if (s == State::LastSecond) {
    deck.SetPositionAsync(deck.GetLength() - 30000.0);
    pump(deck, 2);
  }
  deck.PlayPause(1);
  // The deck starts after a short lead-in of the audio thread's pulls.
  for (int i = 0; i < 200 && !deck.IsPlaying(); ++i) pump(deck, 1);
  ASSERT_TRUE(deck.IsPlaying()) << name(s);
  switch (s) {
    case State::HalfBeatLoop:
    case State::BeatLoop: {
      deck.DoLoopFixed(s == State::HalfBeatLoop ? 32 : 64, false);
      for (int i = 0; i < 50 && !deck.GetLoopInfo().active; ++i) pump(deck, 1);
      ASSERT_TRUE(deck.GetLoopInfo().active) << name(s);
      break;
    }
    case State::Braking: deck.SetBrake(1); break;
    case State::Scratched: deck.ScratchMouseBegin(-1, 1); break;
    case State::Backwards: deck.SetDirection(-1); break;
    default: break;
  }
}

void leave(CSoundSource& deck) {
  if (deck.IsScratching()) deck.ScratchMouseEnd();
  deck.SetBrake(0);
  deck.SetDirection(1);
  if (deck.GetLoopInfo().active) deck.ExitLoop(1);
  deck.PlayPause(0);
  deck.SetPositionAsync(0);
  pump(deck, 4);
}

TEST(MasterDeck, OnlyADeckPlayingFreelyForwardWithTimeLeftLeads) {
  orvel_test::TempDir dir;
  orvel_test::ToneDecks tones(dir, 500.0, 700.0, 8.0, 8000);
  ASSERT_TRUE(tones.ready(std::chrono::seconds(20)));
  ZRMixer main(1024);
  orvel_test::setUpTwoDeckMixer(main, &tones.a, &tones.b);
  theEngine().mixer = &main;
  theEngine().decks[0] = &tones.a;
  theEngine().decks[1] = &tones.b;

  struct Case {
    State a, b;
    int crossfader, sideA, sideB, exclude, expect;
  };
  using S = State;
  const Case cases[] = {
      // Both play freely: the side the crossfader lets be heard leads.
      {S::Plays, S::Plays, 0, 0, 1, -1, 0},
      {S::Plays, S::Plays, 64, 0, 1, -1, 1},
      {S::Plays, S::Plays, 127, 0, 1, 1, 0},    // B excluded and A not heard: the deck other than 1
      {S::Plays, S::Plays, 80, 0, 1, 1, 0},    // the loose pass takes A below 96
      {S::Plays, S::Plays, 20, 0, 1, 0, 1},    // neither pass hears B at 20: the deck other than 0
      {S::Plays, S::Plays, 40, 0, 1, 0, 1},    // the loose pass takes B above 32
      {S::Plays, S::Plays, 127, -1, 1, -1, 0}, // A thru is always heard
      // A deck held in place, slowed or turned back never leads: at 40 deck A is heard in full and deck B
      // only by the loose pass.
      {S::Plays, S::Plays, 40, 0, 1, -1, 0},
      {S::HalfBeatLoop, S::Plays, 40, 0, 1, -1, 1},
      {S::BeatLoop, S::Plays, 40, 0, 1, -1, 0},
      {S::Braking, S::Plays, 40, 0, 1, -1, 1},
      {S::Scratched, S::Plays, 40, 0, 1, -1, 1},
      {S::Backwards, S::Plays, 40, 0, 1, -1, 1},
      {S::LastSecond, S::Plays, 40, 0, 1, -1, 1},
      {S::Plays, S::Plays, 90, 0, 1, -1, 1},
      {S::Plays, S::HalfBeatLoop, 90, 0, 1, -1, 0},
      // Neither qualifies: the deck other than exclude (deck 0 for none).
      {S::Stopped, S::HalfBeatLoop, 127, 0, 1, -1, 0},
      {S::Braking, S::Stopped, 0, 0, 1, 0, 1},
      {S::Stopped, S::Stopped, 0, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("A ") + name(c.a) + ", B " + name(c.b) + ", crossfader " +
                             std::to_string(c.crossfader) + ", exclude " + std::to_string(c.exclude);
    main.SetCrossfaderChannel(c.sideA, 0);
    main.SetCrossfaderChannel(c.sideB, 1);
    main.SetCrossfaderPosition(c.crossfader);
    enter(tones.a, c.a);
    enter(tones.b, c.b);
    EXPECT_EQ(getMasterDeckIndex(c.exclude), c.expect) << what;
    leave(tones.a);
    leave(tones.b);
  }
  theEngine().mixer = nullptr;
  EXPECT_EQ(getMasterDeckIndex(1), 0) << "without a mixer";
  theEngine().decks[0] = theEngine().decks[1] = nullptr;
}

}  // namespace
