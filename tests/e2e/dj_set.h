#pragma once
// A DJ's set in the running program, from a first start in an empty home to a second start that finds
// everything again, with real clicks, keys and a dropped folder; what the master played is read back
// afterwards. Where the master is heard is the rig's business: the File output device's file, or a sound
// server's client (the set is the same on each).
//
// The set: the language chosen with a click; a folder of generated songs (WAV, AIFF, FLAC, MP3, Ogg)
// dropped onto the track table; every song analysed in the background to the end; a song found by typing
// and loaded with a double click; hot cue 1 set and recalled; the second deck synced; a 4-beat loop with
// an effect switched on and off over it; a sampler pad; REC from the first beat to the last; a video and
// a karaoke song shown in the video window; automix of three songs; two singers called through the karaoke
// rotation; the close. Read back: which song sounded when, the hot cue's jump, the sync, the loop's rounds,
// the effect, the automix order, the singers' songs, the recording; the library (tracks, tempos, the hot
// cue, the rotation), the singers' names, the sampler's bank and the settings on disk; and a second start
// that shows the library, does not ask for the language again and calls the next singer of the rotation
// as it was left.

#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace orvel_e2e {

class SetRun;

// Points of the set at which a rig may act.
enum class SetStep { Started, DecksLoaded, BeforeClose };

// Where the program plays and how the master is heard.
class SetRig {
 public:
  virtual ~SetRig() = default;
  // The preference lines ("\t<pref name=... />\n") that choose the sound device, written into
  // preferences.xml before the first start.
  virtual std::string devicePreferences() const = 0;
  // Once the main window is up, before anything plays: starts hearing the master; false fails the set.
  virtual bool listen() = 0;
  // Seconds of the master heard so far (the set notes it around each press, to find the press in the
  // master afterwards).
  virtual double heardSoFar() = 0;
  // At a point of the set the rig may act (a controller of its own, for one).
  virtual void at(SetStep) {}
  // After the close: what the master played, mono, and its rate; false with the reason in error.
  virtual bool heard(std::vector<float>& samples, int& rate, std::string* error) = 0;
};

// The "File output" device: the master lands in the data folder's "Recordings/File output.wav".
class FileOutputRig : public SetRig {
 public:
  explicit FileOutputRig(std::string dataFolder) : data_(std::move(dataFolder)) {}
  std::string devicePreferences() const override;
  bool listen() override;
  double heardSoFar() override;
  bool heard(std::vector<float>& samples, int& rate, std::string* error) override;

 private:
  std::string data_;
};

class DjSet : public EndToEnd {
  friend class SetRun;

 protected:
  // The whole set on rig; fails the calling test (with what it saw) where a step does not come.
  void runSet(SetRig& rig);
};

}  // namespace orvel_e2e
