#pragma once
// A sound played into a JACK server's capture side, as a microphone or a turntable on a sound card's
// inputs would be: a client whose two outputs are connected to every port the server's capture ports
// "system:capture_1" and "_2" feed (a program's input ports add what reaches them), playing a sound given
// up front once it is told to start, and silence before and after.
//
// Threads: open(), connectNewCaptureDestinations() and start() are for the test's thread; the sound is handed
// to JACK's process thread by start() (an atomic flag; the buffers are not changed while it plays) and read
// there.

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

namespace orvel_test {

class JackCaptureFeed {
 public:
  JackCaptureFeed() = default;
  ~JackCaptureFeed();
  JackCaptureFeed(const JackCaptureFeed&) = delete;
  JackCaptureFeed& operator=(const JackCaptureFeed&) = delete;

  // Joins the server. False when it cannot be reached.
  bool open(const std::string& serverName);
  // Connects the outputs to the ports the capture ports feed that are not connected yet; how many new.
  int connectNewCaptureDestinations();
  // Plays left and right (at the server's rate, the same length) from the next cycle on, once. Not while a
  // sound still plays (false then).
  bool start(std::vector<float> left, std::vector<float> right);
  bool playing() const { return playing_.load(std::memory_order_acquire); }
  int rate() const { return rate_; }

 private:
  static int process(jack_nframes_t frames, void* self);

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {};
  std::vector<float> sound_[2];  // the test's thread writes them only while nothing plays
  size_t at_ = 0;                // JACK's thread only while playing
  std::atomic<bool> playing_{false};
  int rate_ = 0;
};

}  // namespace orvel_test
