/*
 * Test-side JACK MIDI client. open() joins a named server without starting one, registers one MIDI
 * output port and one MIDI input port, and activates the static callback with this object as its
 * argument. Test threads queue messages with send() and read arrivals with received() or
 * waitForReceived(). Each JACK cycle, process() empties the queue onto the output port and appends
 * input events, with lock_ guarding both lists against the test thread.
 */
#include "support/jack_midi_peer.h"

#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace orvel_test {

// Polls done() every 5 ms. The check comes before the deadline test, so a condition that already
// holds returns true even when boundMs is zero or negative.
bool waitFor(int boundMs, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

JackMidiPeer::~JackMidiPeer() {
  if (client_ != nullptr) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

bool JackMidiPeer::open(const std::string& serverName, const std::string& clientName,
                        const std::string& outName, const std::string& inName) {
  jack_status_t status;
  client_ =
      jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                       &status, serverName.c_str());
  if (client_ == nullptr) return false;
  out_ = jack_port_register(client_, outName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  in_ = jack_port_register(client_, inName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  // If a port fails to register, client_ stays open and the destructor closes it.
  if (out_ == nullptr || in_ == nullptr) return false;
  // The callback is set before jack_activate, because JACK starts calling it as soon as the client
  // is active.
  jack_set_process_callback(client_, &JackMidiPeer::process, this);
  return jack_activate(client_) == 0;
}

void JackMidiPeer::send(const std::vector<unsigned char>& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_.push_back(bytes);
}

bool JackMidiPeer::waitUntilOutputConnected(int boundMs) const {
  return waitFor(boundMs, [&] { return jack_port_connected(out_) > 0; });
}

bool JackMidiPeer::waitUntilInputConnected(int boundMs) const {
  return waitFor(boundMs, [&] { return jack_port_connected(in_) > 0; });
}

std::vector<std::vector<unsigned char>> JackMidiPeer::received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

bool JackMidiPeer::anyReceived(const std::function<bool(const std::vector<unsigned char>&)>& pred) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& m : received_) {
    if (pred(m)) return true;
  }
  return false;
}

int JackMidiPeer::process(jack_nframes_t frames, void* opaque) {
  auto* self = static_cast<JackMidiPeer*>(opaque);
  const int delay = self->cycleDelayUs_.load(std::memory_order_relaxed);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay));
  void* out = jack_port_get_buffer(self->out_, frames);
  void* in = jack_port_get_buffer(self->in_, frames);
  // The output buffer is cleared every cycle so earlier events are not sent again. Every queued
  // message is then written at frame offset 0 of this cycle.
  jack_midi_clear_buffer(out);
  std::lock_guard<std::mutex> guard(self->lock_);
  for (const auto& m : self->pending_) {
    jack_midi_event_write(out, 0, m.data(), m.size());
  }
  self->pending_.clear();
  const uint32_t count = jack_midi_get_event_count(in);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) == 0) {
      self->received_.emplace_back(event.buffer, event.buffer + event.size);
    }
  }
  return 0;
}

}  // namespace orvel_test
