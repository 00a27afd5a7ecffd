#include "support/jack_dummy_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace orvel_test {
namespace {

// libjack reports every failed connection attempt on stderr while the server starts.
void quiet(const char*) {}

bool canConnect(const std::string& server) {
  jack_set_error_function(&quiet);
  jack_set_info_function(&quiet);
  jack_status_t status;
  jack_client_t* c =
      jack_client_open("orvel-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                       &status, server.c_str());
  if (c == nullptr) return false;
  jack_client_close(c);
  return true;
}

std::string findJackd() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"}) {
    const std::string path = std::string(dir) + "/jackd";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

std::string tail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

}  // namespace

JackDummyServer::JackDummyServer(int rate, int period, JackGraph graph) {
  name_ =
      "orvel-test-" + std::to_string(getpid()) + "-" + std::to_string(rate) + "-" + std::to_string(period);
  logPath_ = "/tmp/" + name_ + ".log";
  const std::string jackd = findJackd();
  if (jackd.empty()) {
    failure_ = "jackd is not installed (Debian package jackd2)";
    return;
  }
  if (const char* previous = std::getenv("JACK_DEFAULT_SERVER")) {
    previousServer_ = previous;
    hadPreviousServer_ = true;
  }
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  // No other program may be asked to give up a sound card: the dummy driver has none.
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

  const std::string rateArg = std::to_string(rate), periodArg = std::to_string(period);
  // At most 128 ports (a run needs a few dozen): the server's shared memory grows with its port limit
  // (about 107 MB at jackd's default, 42 MB at this one), and the servers of tests running side by side
  // share one /dev/shm, which may be small on a build machine.
  std::vector<const char*> argv = {jackd.c_str(), "-n", name_.c_str(), "-p", "128"};
  if (graph == JackGraph::Synchronous) {
    // A client may take this long before the server gives up on a cycle: well below jackd's own watchdog
    // (5 s), far above what a loaded machine delays a cycle by.
    for (const char* a : {"-S", "-t", "4000"}) argv.push_back(a);
  }
  for (const char* a : {"-d", "dummy", "-r", rateArg.c_str(), "-p", periodArg.c_str()}) argv.push_back(a);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int err =
      posix_spawn(&pid, jackd.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    failure_ = std::string("jackd can not be started: ") + std::strerror(err);
    return;
  }
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "jackd exited at start: " + tail(logPath_);
      return;
    }
    if (canConnect(name_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  failure_ = "jackd did not accept clients within 10 s: " + tail(logPath_);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

JackDummyServer::~JackDummyServer() {
  stop();
  std::remove(logPath_.c_str());
  if (hadPreviousServer_) {
    setenv("JACK_DEFAULT_SERVER", previousServer_.c_str(), 1);
  } else {
    unsetenv("JACK_DEFAULT_SERVER");
  }
}

std::string JackDummyServer::report() const {
  // WNOWAIT: an ended server is looked at, not reaped (stop() still waits for it).
  siginfo_t ended{};
  const bool alive = pid_ > 0 &&
                     waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                     ended.si_pid == 0;
  return std::string("the JACK server '") + name_ + "' is " + (alive ? "running" : "not running") +
         "; the end of its log:\n" + tail(logPath_);
}

void JackDummyServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
      gone = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!gone) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
}

JackPlaybackCapture::~JackPlaybackCapture() {
  if (client_ != nullptr) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

bool JackPlaybackCapture::open(const std::string& serverName, long maxFrames) {
  jack_status_t status;
  client_ = jack_client_open("orvel-capture", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                             &status, serverName.c_str());
  if (client_ == nullptr) return false;
  rate_ = static_cast<int>(jack_get_sample_rate(client_));
  period_ = static_cast<int>(jack_get_buffer_size(client_));
  capacity_ = maxFrames;
  for (int c = 0; c < 2; ++c) {
    data_[c].reset(new float[static_cast<size_t>(maxFrames)]);
    ports_[c] =
        jack_port_register(client_, c == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (ports_[c] == nullptr) return false;
  }
  jack_set_process_callback(client_, &JackPlaybackCapture::process, this);
  jack_set_xrun_callback(client_, &JackPlaybackCapture::xrun, this);
  return jack_activate(client_) == 0;
}

int JackPlaybackCapture::connectPlaybackSources(int boundMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  int connected = connectNewPlaybackSources();
  while (connected == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    connected = connectNewPlaybackSources();
  }
  return connected;
}

int JackPlaybackCapture::connectNewPlaybackSources() {
  int connected = 0;
  for (int c = 0; c < 2; ++c) {
    const std::string playback = c == 0 ? "system:playback_1" : "system:playback_2";
    jack_port_t* port = jack_port_by_name(client_, playback.c_str());
    if (port == nullptr) continue;
    const char** sources = jack_port_get_all_connections(client_, port);
    if (sources == nullptr) continue;
    for (int i = 0; sources[i] != nullptr; ++i) {
      // An existing connection answers EEXIST: only new ones count.
      if (jack_connect(client_, sources[i], jack_port_name(ports_[c])) == 0) ++connected;
    }
    jack_free(sources);
  }
  return connected;
}

std::vector<float> JackPlaybackCapture::channel(int c) const {
  const long n = frames();
  return std::vector<float>(data_[c].get(), data_[c].get() + n);
}

int JackPlaybackCapture::process(jack_nframes_t frames, void* user) {
  auto* self = static_cast<JackPlaybackCapture*>(user);
  self->cycles_.fetch_add(1, std::memory_order_relaxed);
  // The server's frame count at this cycle's start: a step of more than one period is cycles this client
  // was not run for (the graph before it was late).
  const jack_nframes_t started = jack_last_frame_time(self->client_);
  const long at = self->frames_.load(std::memory_order_relaxed);
  if (self->cycles_.load(std::memory_order_relaxed) > 1 && started - self->lastStart_ > frames) {
    const unsigned k = self->skipCount_.load(std::memory_order_relaxed);
    if (k < kMaxSkips) self->skips_[k] = Skip{at, static_cast<long>(started - self->lastStart_ - frames)};
    self->skipCount_.store(k + 1, std::memory_order_release);
  }
  self->lastStart_ = started;
  const long n = std::min<long>(frames, self->capacity_ - at);
  if (n <= 0) return 0;
  for (int c = 0; c < 2; ++c) {
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->ports_[c], frames));
    std::memcpy(self->data_[c].get() + at, in, sizeof(float) * n);
  }
  self->frames_.store(at + n, std::memory_order_release);
  return 0;
}

std::vector<JackPlaybackCapture::Skip> JackPlaybackCapture::skips() const {
  const unsigned n = std::min(skipCount_.load(std::memory_order_acquire), kMaxSkips);
  return std::vector<Skip>(skips_, skips_ + n);
}

int JackPlaybackCapture::xrun(void* user) {
  static_cast<JackPlaybackCapture*>(user)->xruns_.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

}  // namespace orvel_test
