#pragma once
// A DJ's set in the running program, from a first start in an empty home (nothing written there before
// it) to a second start that finds everything again, with real clicks, keys and a dropped folder; what the
// master played is read back afterwards. Where the master is heard is the rig's business (output_rig.h):
// the File output device's file, or a sound server's client (the set is the same on each). A rig with a
// controller has a turn of its own before the close: its play key starts a deck, its crossfader takes the
// deck away and back, its LEDs answer. A rig with inputs has two more: a voice on the microphone talked
// over the music with TALK, and a timecode record driving deck B.
//
// The set: the language chosen with a click; the rig's sound device chosen in the program's preferences;
// a folder of generated songs (WAV, AIFF, FLAC, MP3, Ogg) dropped onto the track table; every song analysed
// in the background to the end; a song found by typing and loaded with a double click; hot cue 1 set and
// recalled; the second deck synced; a 4-beat loop with an effect switched on and off over it and its knob
// turned; on the PADS page the second deck's key two semitones up and the loop doubled; on the SAMPLER
// page slot 3 recording the master; a sampler pad and slot 3 played; REC from the first beat to the last; a
// video and a karaoke song shown in the video window; automix of three songs; two singers called through
// the karaoke rotation; the close. Read back: which song sounded when, the hot cue's jump, the sync, the
// loop's rounds, the effect, the key shift, the doubled loop, the slot's playback, the automix order, the
// singers' songs, the recording; the library (tracks, tempos, the hot cue, the rotation), the singers'
// names, the sampler's bank and the settings on disk; and a second start that shows the library and the
// sampler's pad, does not ask for the language again and calls the next singer of the rotation as it was
// left, and ends at the system's quit request (SIGTERM) while the preferences are open, keeping a setting
// ticked there.

#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "output_rig.h"

namespace orvel_e2e {

class SetRun;

// The set, run once per output rig (the test's parameter names the rig: "FileOutput", "Jack").
class DjSet : public EndToEnd, public ::testing::WithParamInterface<const char*> {
  friend class SetRun;

 protected:
  // The whole set on rig; fails the calling test (with what it saw) where a step does not come.
  void runSet(OutputRig& rig);
};

}  // namespace orvel_e2e
