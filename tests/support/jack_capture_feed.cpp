/*
 * Plays a two-channel sound into a JACK server through a client with two output ports wired to
 * wherever the server's capture ports already lead. open() must come first: it joins the named
 * server, registers out_1 and out_2, and activates process(), which then runs every cycle on
 * JACK's thread. start() stores the samples and then raises playing_; process() writes silence
 * each cycle and, while the flag is up, copies the next frames over it.
 */
#include "support/jack_capture_feed.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orvel_test {

// Deactivating first stops process() from running before the client is closed.
JackCaptureFeed::~JackCaptureFeed() {
  if (client_ != nullptr) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

bool JackCaptureFeed::open(const std::string& serverName) {
  jack_status_t status;
  client_ =
      jack_client_open("orvel-capture-feed", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                       &status, serverName.c_str());
  if (client_ == nullptr) return false;
  rate_ = static_cast<int>(jack_get_sample_rate(client_));
  for (int c = 0; c < 2; ++c) {
    ports_[c] =
        jack_port_register(client_, c == 0 ? "out_1" : "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // On failure the client stays open; the destructor closes it.
    if (ports_[c] == nullptr) return false;
  }
  jack_set_process_callback(client_, &JackCaptureFeed::process, this);
  return jack_activate(client_) == 0;
}

int JackCaptureFeed::connectNewCaptureDestinations() {
  int connected = 0;
  for (int c = 0; c < 2; ++c) {
    const std::string capture = c == 0 ? "system:capture_1" : "system:capture_2";
    jack_port_t* port = jack_port_by_name(client_, capture.c_str());
    if (port == nullptr) continue;
    const char** destinations = jack_port_get_all_connections(client_, port);
    if (destinations == nullptr) continue;
    for (int i = 0; destinations[i] != nullptr; ++i) {
      // An existing connection answers EEXIST: only new ones count.
      if (jack_connect(client_, jack_port_name(ports_[c]), destinations[i]) == 0) ++connected;
    }
    jack_free(destinations);
  }
  return connected;
}

bool JackCaptureFeed::start(std::vector<float> left, std::vector<float> right) {
  if (playing() || left.size() != right.size()) return false;
  sound_[0] = std::move(left);
  sound_[1] = std::move(right);
  // at_ is reset before the release store, so the process thread, after its acquire load, starts
  // at frame 0.
  at_ = 0;
  playing_.store(true, std::memory_order_release);
  return true;
}

int JackCaptureFeed::process(jack_nframes_t frames, void* user) {
  auto* self = static_cast<JackCaptureFeed*>(user);
  float* out[2];
  for (int c = 0; c < 2; ++c) {
    out[c] = static_cast<float*>(jack_port_get_buffer(self->ports_[c], frames));
    std::memset(out[c], 0, sizeof(float) * frames);
  }
  if (!self->playing_.load(std::memory_order_acquire)) return 0;
  // Copies at most one cycle of what is left: 1000 frames at period 256 take 256, 256, 256, then
  // 232 with the last 24 frames left silent, and the flag drops.
  const size_t n = std::min<size_t>(frames, self->sound_[0].size() - self->at_);
  for (int c = 0; c < 2; ++c) std::memcpy(out[c], self->sound_[c].data() + self->at_, sizeof(float) * n);
  self->at_ += n;
  if (self->at_ >= self->sound_[0].size()) self->playing_.store(false, std::memory_order_release);
  return 0;
}

}  // namespace orvel_test
