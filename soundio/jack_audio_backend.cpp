#include "soundio/jack_audio_backend.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/zr_logging.h"
#include "soundio/jack_thread_names.h"

namespace {

std::atomic<bool> serverWentAway{false};

// The client name the server shows for us (it makes it unique when several run).
constexpr const char* kClientName = "Orvel";
// The server library tells why a connection failed only through its message function, on the thread that
// asked: the opening thread keeps the last message for its log line.
thread_local std::string lastLibraryMessage;
void keepLibraryMessage(const char* message) {
  lastLibraryMessage = message != nullptr ? message : "";
}
void quietLibraryMessage(const char*) {}

jack_client_t* connectToServer(jack_status_t& status) {
  jack_set_error_function(&keepLibraryMessage);
  lastLibraryMessage.clear();
  jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
  jack_set_error_function(&quietLibraryMessage);
  return client;
}

// The most channels opened on a JACK device (its ports may be many more).
constexpr int kMaxChannels = 32;

// The ports of device `owner` in the order the server lists them: its playback ports (which take input)
// for our outputs, its capture ports for our inputs.
std::vector<std::string> devicePorts(jack_client_t* client, const std::string& owner, unsigned long flags) {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
  if (ports == nullptr) return names;
  const std::string prefix = owner + ":";
  for (int i = 0; ports[i] != nullptr; ++i) {
    if (std::strncmp(ports[i], prefix.c_str(), prefix.size()) == 0) names.emplace_back(ports[i]);
  }
  jack_free(ports);
  return names;
}

class JackStream : public ZRAudioBackendStream {
 public:
  JackStream(ZRAudioStreamProc proc, void* client) : proc_(proc), client_(client) {}
  ~JackStream() override {
    stop();
    // A client whose server has gone is left as it is: closing it crashes the server's library once a new
    // server runs under the same name, and all it still holds is a little memory.
    if (jack_ != nullptr && !lost()) jack_client_close(jack_);
  }

  bool open(const TCAdevice& row) {
    owner_ = row.name != nullptr ? row.name : "";
    jack_status_t status;
    {
      ZRJackThreadLabel label("jack-audio");
      jack_ = connectToServer(status);
    }
    if (jack_ == nullptr) {
      ZRLOG("error: sound device '%s': the JACK server can not be reached (status 0x%x: %s)", owner_.c_str(),
            static_cast<unsigned>(status), lastLibraryMessage.c_str());
      return false;
    }
    playbackPorts_ = devicePorts(jack_, owner_, JackPortIsInput);
    capturePorts_ = devicePorts(jack_, owner_, JackPortIsOutput);
    const int outputs = std::min({row.outputChannels, static_cast<int>(playbackPorts_.size()), kMaxChannels});
    const int inputs = std::min({row.inputChannels, static_cast<int>(capturePorts_.size()), kMaxChannels});
    if (outputs <= 0) {
      ZRLOG("error: sound device '%s' has no playback ports on the JACK server", owner_.c_str());
      return false;
    }
    for (int c = 0; c < outputs; ++c) {
      const std::string name = "out_" + std::to_string(c + 1);
      jack_port_t* port =
          jack_port_register(jack_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      if (port == nullptr) break;
      outPorts_.push_back(port);
    }
    for (int c = 0; c < inputs; ++c) {
      const std::string name = "in_" + std::to_string(c + 1);
      jack_port_t* port =
          jack_port_register(jack_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
      if (port == nullptr) break;
      inPorts_.push_back(port);
    }
    if (outPorts_.empty()) {
      ZRLOG("error: sound device '%s': the JACK server refuses our ports", owner_.c_str());
      return false;
    }
    rate_ = jack_get_sample_rate(jack_);
    bufferFrames_ = static_cast<int>(jack_get_buffer_size(jack_));
    outputChannels_ = static_cast<int>(outPorts_.size());
    inputChannels_ = static_cast<int>(inPorts_.size());
    out_.assign(static_cast<size_t>(kPieceFrames) * outputChannels_, 0.0f);
    in_.assign(static_cast<size_t>(kPieceFrames) * std::max(1, inputChannels_), 0.0f);
    jack_set_process_callback(jack_, &JackStream::process, this);
    jack_set_xrun_callback(jack_, &JackStream::xrun, this);
    jack_on_info_shutdown(jack_, &JackStream::shutdown, this);
    return true;
  }

  bool start() override {
    if (jack_ == nullptr || lost()) return false;
    ZRJackThreadLabel label("jack-audio-rt");
    if (jack_activate(jack_) != 0) {
      ZRLOG("error: sound device '%s': the JACK server does not start our client", owner_.c_str());
      return false;
    }
    active_ = true;
    // A port the server refuses to connect stays silent; the others play.
    for (size_t c = 0; c < outPorts_.size(); ++c)
      jack_connect(jack_, jack_port_name(outPorts_[c]), playbackPorts_[c].c_str());
    for (size_t c = 0; c < inPorts_.size(); ++c)
      jack_connect(jack_, capturePorts_[c].c_str(), jack_port_name(inPorts_[c]));
    return true;
  }

  void stop() override {
    if (!active_) return;
    active_ = false;
    // Returns once the process thread has left our callback; at once when the server has gone.
    if (!lost()) jack_deactivate(jack_);
  }

 private:
  static constexpr int kPieceFrames = 4096;

  static int process(jack_nframes_t frames, void* self) {
    static_cast<JackStream*>(self)->run(static_cast<int>(frames));
    return 0;
  }

  void run(int frames) {
    const int outCh = outputChannels_, inCh = inputChannels_;
    float* outs[kMaxChannels];
    const float* ins[kMaxChannels];
    for (int c = 0; c < outCh; ++c)
      outs[c] = static_cast<float*>(jack_port_get_buffer(outPorts_[c], static_cast<jack_nframes_t>(frames)));
    for (int c = 0; c < inCh; ++c)
      ins[c] =
          static_cast<const float*>(jack_port_get_buffer(inPorts_[c], static_cast<jack_nframes_t>(frames)));
    for (int done = 0; done < frames;) {
      const int n = std::min(kPieceFrames, frames - done);
      for (int f = 0; f < n; ++f) {
        for (int c = 0; c < inCh; ++c) in_[static_cast<size_t>(f) * inCh + c] = ins[c][done + f];
      }
      proc_(inCh > 0 ? in_.data() : nullptr, out_.data(), n, client_);
      for (int f = 0; f < n; ++f) {
        for (int c = 0; c < outCh; ++c) outs[c][done + f] = out_[static_cast<size_t>(f) * outCh + c];
      }
      done += n;
    }
  }

  static int xrun(void* self) {
    static_cast<JackStream*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }

  static void shutdown(jack_status_t, const char*, void* self) {
    noteJackServerWentAway();
    static_cast<JackStream*>(self)->markLost();
  }

  ZRAudioStreamProc proc_;
  void* client_;
  std::string owner_;
  jack_client_t* jack_ = nullptr;
  bool active_ = false;
  std::vector<std::string> playbackPorts_, capturePorts_;
  std::vector<jack_port_t*> outPorts_, inPorts_;
  std::vector<float> out_, in_;
};

}  // namespace

bool jackServerWentAway() {
  return serverWentAway.load();
}

void noteJackServerWentAway() {
  serverWentAway.store(true);
}

std::unique_ptr<ZRAudioBackendStream> openJackAudioStream(const TCAdevice& row, int, ZRAudioStreamProc proc,
                                                          void* client) {
  auto stream = std::make_unique<JackStream>(proc, client);
  if (!stream->open(row)) return nullptr;
  return stream;
}
