#pragma once
// A private JACK server running its dummy driver: a sound device paced in real time on a machine without a
// sound card, reached by the engine through PortAudio's JACK host API (and ALSA's "jack" device), and a
// small JACK client that records what the server's playback ports receive.

#include <jack/jack.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace orvel_test {

// How the server runs its clients. Asynchronous (jackd's default) starts each cycle on time: a client that
// is late (a loaded machine delays even real-time threads) misses the cycle, and what it played in it
// reaches no one. Synchronous waits each cycle until every client is through (bounded), so that the dummy
// driver, which has no hardware deadline, plays a late cycle late instead of losing it: a recorder then
// takes every frame the other clients played, in order.
enum class JackGraph { Asynchronous, Synchronous };

class JackDummyServer {
 public:
  // Starts `jackd` under a name of its own (nothing else on the machine reaches it) at rate with period
  // frames per cycle, and waits (bounded) until a client can connect. Sets JACK_DEFAULT_SERVER in this
  // process so that PortAudio, initialised afterwards, finds this server.
  JackDummyServer(int rate, int period, JackGraph graph = JackGraph::Asynchronous);
  // Stops the server (bounded) and restores JACK_DEFAULT_SERVER.
  ~JackDummyServer();
  // Stops the server now (bounded), as when it goes away under its clients.
  void stop();
  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  bool running() const { return pid_ > 0; }
  // Why the server is not running (for the skip message).
  const std::string& failure() const { return failure_; }
  // The end of what the server printed, and whether it still runs: told beside a failed run's own log.
  std::string report() const;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string failure_;
  std::string logPath_;
  pid_t pid_ = -1;
  std::string previousServer_;
  bool hadPreviousServer_ = false;
};

// Records the two channels that reach the server's playback ports "system:playback_1" and "_2": whatever
// feeds them is connected to this client's inputs as well. Recording runs on JACK's thread into buffers
// made up front; the other members are for the test's thread.
class JackPlaybackCapture {
 public:
  JackPlaybackCapture() = default;
  ~JackPlaybackCapture();
  JackPlaybackCapture(const JackPlaybackCapture&) = delete;
  JackPlaybackCapture& operator=(const JackPlaybackCapture&) = delete;

  // Connects to the server and makes room for maxFrames frames. False when the server cannot be reached.
  bool open(const std::string& serverName, long maxFrames);
  // Connects every port that feeds the playback ports to this client; retries until some source is found
  // or the bound passes. Returns how many sources were connected. Recording runs from open() on.
  int connectPlaybackSources(int boundMs);
  // One pass of the above without waiting: connects the sources not connected yet (a client that opened
  // its ports since), returns how many.
  int connectNewPlaybackSources();
  long frames() const { return frames_.load(std::memory_order_acquire); }
  // Copies of what was recorded so far.
  std::vector<float> channel(int c) const;
  int rate() const { return rate_; }
  int period() const { return period_; }
  // Server cycles that ended late (xruns) since open.
  unsigned xruns() const { return xruns_.load(std::memory_order_relaxed); }
  // Server cycles this client was not run for (the graph before it was late, or changed): at which frame
  // of the recording, and how many frames the server played meanwhile. The first kMaxSkips are kept.
  struct Skip {
    long at = 0, frames = 0;
  };
  static constexpr unsigned kMaxSkips = 64;
  std::vector<Skip> skips() const;
  unsigned skipCount() const { return skipCount_.load(std::memory_order_acquire); }
  // Cycles seen since open.
  unsigned long cycles() const { return cycles_.load(std::memory_order_relaxed); }

 private:
  static int process(jack_nframes_t frames, void* self);
  static int xrun(void* self);

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {};
  // Left uninitialised up front so that only the pages a run records into take memory: a long run may
  // make room for many minutes.
  std::unique_ptr<float[]> data_[2];
  long capacity_ = 0;
  std::atomic<long> frames_{0};
  std::atomic<unsigned> xruns_{0};
  std::atomic<unsigned long> cycles_{0};
  Skip skips_[kMaxSkips];
  std::atomic<unsigned> skipCount_{0};
  jack_nframes_t lastStart_ = 0;  // JACK's thread only
  int rate_ = 0;
  int period_ = 0;
};

}  // namespace orvel_test
