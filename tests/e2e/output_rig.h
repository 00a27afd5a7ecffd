#pragma once
// Where an end-to-end run's sound goes and how the test hears it afterwards: the "rig" a run plays on.
// On "File output" the program writes what its master plays to a file of its data folder. On JACK a
// private dummy server stands in for the user's sound system: the program opens the server's device as it
// would a sound card (through PortAudio's JACK host API), a JACK client of the test records what reaches
// the server's playback ports, and a JACK MIDI client plays a controller that the shipped generic script
// drives; a JACK client of the test plays into the server's capture side, the device's inputs. A test
// written against OutputRig runs unchanged on either.
//
// Threads: a rig is used from the test's thread. The JACK rig's recorder and controller exchange their
// data with JACK's process thread (see support/jack_dummy_server.h and support/jack_midi_peer.h); a
// thread of the rig reconnects the recorder and the inputs' player while the program (re)opens its device.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/jack_capture_feed.h"
#include "support/jack_dummy_server.h"
#include "support/jack_midi_peer.h"

namespace orvel_e2e {

// A MIDI controller on the JACK rig. Its ports carry the name the shipped generic script is matched by,
// so the running program binds that script to it: channel 1 is deck A, channel 2 deck B; note 16 is play
// (and its LED), note 17 cue (and its LED), control 8 the crossfader.
class RigController {
 public:
  using Message = std::vector<unsigned char>;
  static constexpr unsigned char kNotePlay = 16;
  static constexpr unsigned char kNoteCue = 17;
  static constexpr unsigned char kControlCrossfader = 8;

  // Opens the controller's two JACK clients (keys it sends, LEDs it receives) on the server.
  bool open(const std::string& serverName);
  // Waits (at most boundMs) until the program opened the controller: its ports are connected to the LED
  // port and to the keys, and it asked who the controller is. false with what is missing in why.
  bool waitUntilBound(int boundMs, std::string* why);
  // A press and release of deck's (0 or 1) play key.
  void pressPlay(int deck);
  // The crossfader control at value (0 deck A .. 127 deck B).
  void crossfader(int value);
  // Waits (at most boundMs) until the LEDs answered the latest press of deck's play key as for a deck
  // that plays: its play LED, blinking while the deck was stopped, stays lit for steadyMs. A deck that was
  // at its cue point (fromCuePoint) must first turn its cue LED dark (a playing deck is off its cue
  // point), and its play LED must never go dark from then on. false with what was seen in why.
  bool waitForPlayingLeds(int deck, int boundMs, int steadyMs, bool fromCuePoint, std::string* why);
  // Everything the program sent to the controller so far, in order.
  std::vector<Message> answers() const { return leds_.received(); }

  static bool isPlayLed(const Message& m, int deck, bool lit);
  static bool isCueLed(const Message& m, int deck, bool lit);
  // The program's identity request, sent when it opens the controller.
  static bool isIdentityRequest(const Message& m);

 private:
  orvel_test::JackMidiPeer keys_, leds_;
  // answers().size() when each deck's play key was last pressed.
  size_t pressedAt_[2] = {0, 0};
};

class OutputRig {
 public:
  virtual ~OutputRig() = default;
  // "FileOutput" or "Jack": for test names and messages.
  virtual std::string name() const = 0;
  // Makes the rig ready before the program starts; false, with the reason in why, when this machine cannot
  // run it (the test skips).
  virtual bool prepare(std::string* why) = 0;
  // The device's name in the program's device list.
  virtual std::string device() const = 0;
  // The "<pref .../>" lines (each ending in a newline) that choose the rig's device, for the
  // preferences.xml a test writes before the program's first start.
  std::string preferenceLines() const;
  // What in the program's log says that it does not play on the rig's device: "" when the log tells the
  // device was chosen and no line tells that it is absent or failed to open.
  std::string deviceProblem(const std::string& log) const;
  // Once the program's main window is up: the rig starts hearing the program. false when it cannot (the
  // program opened no device on it within boundMs).
  virtual bool programStarted(int boundMs) = 0;
  // Seconds of the master heard so far, in heard()'s own timeline: a test notes it around a press to
  // find the press in what was heard.
  virtual double heardSoFar() = 0;
  // What the program's master played (the first two channels mixed to mono) and its rate; false with the
  // reason in error. Read it after the program ended and before it starts again (a new start of the
  // program begins a new "File output" file).
  virtual bool heard(std::vector<float>& mono, int& rate, std::string* error) = 0;
  // The rig's controller, or nullptr when it has none.
  virtual RigController* controller() { return nullptr; }
  // What plays into the device's inputs (a microphone on the sound card), or nullptr when it has none.
  virtual orvel_test::JackCaptureFeed* inputs() { return nullptr; }
};

// The rig called name ("FileOutput" or "Jack") for a program whose data folder is dataFolder (ending in
// '/'); nullptr for an unknown name. A JACK rig records at most maxSeconds.
std::unique_ptr<OutputRig> makeRig(const std::string& name, const std::string& dataFolder,
                                   int maxSeconds = 600);

// The preferences.xml of a user whose settings are these "<pref .../>" lines.
std::string preferencesWith(const std::string& lines);

}  // namespace orvel_e2e
