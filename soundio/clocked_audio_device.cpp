/*
 * Serves devices without a hardware clock. A thread of its own paces the callbacks with absolute
 * monotonic deadlines, one buffer period apart. For File rows, the input comes from a WAV read
 * wholly into memory at open, and each output buffer is appended to a WAV file after the previous
 * run's file has been moved aside. Other rows get silent input and discarded output.
 * openClockedAudioStream builds and opens the stream; start() launches the thread and stop() joins
 * it. The destructor stops the thread before closing the file.
 */
#include "soundio/clocked_audio_device.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "codecs/zr_decoder_wav.h"
#include "common/zr_logging.h"
#include "platform/thread_name.h"

namespace {

uint32_t readLe32(const unsigned char* p) {
  // The top byte is widened first so that shifting it by 24 cannot reach the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readLe16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reads a PCM (16, 24, 32-bit) or float WAV into interleaved floats with `channels` channels (extra channels
// dropped, missing ones silent). False for anything else.
bool readWavAsFloat(const std::string& path, int channels, std::vector<float>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4))
    return false;
  int format = 0, fileChannels = 0, bits = 0;
  size_t pos = 12;
  // Walks the chunks in order; `available` clamps a declared size to the bytes present, so a
  // truncated data chunk yields the frames that are there.
  while (pos + 8 <= bytes.size()) {
    const uint32_t size = readLe32(&bytes[pos + 4]);
    const size_t body = pos + 8;
    const size_t available = std::min<size_t>(size, bytes.size() - body);
    if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && available >= 16) {
      format = readLe16(&bytes[body]);
      fileChannels = readLe16(&bytes[body + 2]);
      bits = readLe16(&bytes[body + 14]);
      // For the extensible format the real format code is the first field of the sub-format, at
      // offset 24.
      if (format == 0xFFFE && available >= 26) format = readLe16(&bytes[body + 24]);
    } else if (std::memcmp(&bytes[pos], "data", 4) == 0 && fileChannels > 0) {
      const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
      const bool flt = format == 3 && bits == 32;
      if (!pcm && !flt) return false;
      const int bytesPerSample = bits / 8;
      // For example, 1000 bytes of 16-bit stereo give 1000 / 4 = 250 frames; a partial trailing
      // frame is ignored.
      const size_t frames = available / (static_cast<size_t>(bytesPerSample) * fileChannels);
      out.assign(frames * channels, 0.0f);
      for (size_t fr = 0; fr < frames; ++fr) {
        // File channels beyond `channels` are skipped; missing ones keep their zeros.
        for (int c = 0; c < std::min(channels, fileChannels); ++c) {
          const unsigned char* s = &bytes[body + (fr * fileChannels + c) * bytesPerSample];
          float v;
          if (flt) {
            uint32_t u = readLe32(s);
            std::memcpy(&v, &u, 4);
          } else if (bits == 16) {
            v = static_cast<int16_t>(readLe16(s)) / 32768.0f;
          } else if (bits == 24) {
            // The three bytes are placed at the top and shifted back arithmetically to
            // sign-extend: bytes 00 00 80 give -8388608, i.e. -1.0.
            const int32_t x = static_cast<int32_t>((s[0] << 8) | (s[1] << 16) | (uint32_t(s[2]) << 24)) >> 8;
            v = x / 8388608.0f;
          } else {
            v = static_cast<int32_t>(readLe32(s)) / 2147483648.0f;
          }
          out[fr * channels + c] = v;
        }
      }
      return true;
    }
    // Chunk bodies are padded to an even length.
    pos = body + size + (size & 1);
  }
  return false;
}

// The previous run's "File output.wav" is kept: moved aside under a name with the time it was last
// written, and said so in the log. Nothing happens when there is no such file or it holds no samples.
void keepPreviousOutput(const std::string& path) {
  struct stat st;
  // Files of 44 bytes or fewer are treated as holding no samples.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 44) return;
  char stamp[32];
  const time_t when = st.st_mtime;
  tm local;
  localtime_r(&when, &local);
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  const size_t dot = path.rfind('.');
  const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  const std::string ending = dot == std::string::npos ? std::string() : path.substr(dot);
  std::string aside = stem + " " + stamp + ending;
  // On a name clash, " (2)", " (3)" and so on are tried, up to 999.
  for (int n = 2; access(aside.c_str(), F_OK) == 0 && n < 1000; ++n) {
    aside = stem + " " + stamp + " (" + std::to_string(n) + ")" + ending;
  }
  if (std::rename(path.c_str(), aside.c_str()) == 0) {
    ZRLOG("file device: the previous output '%s' was kept as '%s'", path.c_str(), aside.c_str());
  } else {
    ZRLOG("error: file device: the previous output '%s' could not be kept (%s)", path.c_str(),
          strerror(errno));
  }
}

// Absolute deadlines: a late wake-up shortens the next wait instead of making the clock drift.
void sleepUntil(const timespec& deadline) {
  // Retried until it returns 0, e.g. after a signal interrupts the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
  }
}

void addNanoseconds(timespec& t, long long ns) {
  // Assumes a normalized tv_nsec and non-negative ns: 900000000 + 200000000 carries one second and
  // leaves 100000000.
  long long total = t.tv_nsec + ns;
  t.tv_sec += total / 1000000000LL;
  t.tv_nsec = total % 1000000000LL;
}

long long diffNanoseconds(const timespec& a, const timespec& b) {
  return (a.tv_sec - b.tv_sec) * 1000000000LL + (a.tv_nsec - b.tv_nsec);
}

class ClockedStream : public ZRAudioBackendStream {
 public:
  ClockedStream(ZRAudioStreamProc proc, void* client) : proc_(proc), client_(client) {}
  ~ClockedStream() override {
    stop();
    closeOutputFile();
  }

  // Buffers are sized once, here; rows other than File need nothing more.
  bool open(const TCAdevice& row, int bufferFrames) {
    rate_ = row.defaultRate;
    bufferFrames_ = bufferFrames;
    inputChannels_ = row.inputChannels;
    outputChannels_ = row.outputChannels;
    input_.assign(static_cast<size_t>(bufferFrames) * std::max(1, inputChannels_), 0.0f);
    output_.assign(static_cast<size_t>(bufferFrames) * outputChannels_, 0.0f);
    if (row.kind != ZRAudioDeviceKind::File) return true;
    const ZRBuiltInAudioDevices settings = getBuiltInAudioDevices();
    if (!settings.fileInputPath.empty() && inputChannels_ > 0 &&
        !readWavAsFloat(settings.fileInputPath, inputChannels_, fileInput_)) {
      ZRLOG("warning: file device input '%s' can not be read, the input is silent",
            settings.fileInputPath.c_str());
    }
    keepPreviousOutput(settings.fileOutputPath);
    ZRCodecBase::OpenStruct request;
    request.path = ZRString(settings.fileOutputPath.c_str());
    request.writeMode = true;
    request.format = TDSPAudioFormat{static_cast<int>(rate_), outputChannels_, 32, 32, 0, 0};
    file_ = std::make_unique<ZRDecoderWav>(-1);
    // The stream cannot open without its output file, while an unreadable input only makes the
    // input silent.
    if (!file_->open(&request)) {
      file_.reset();
      ZRLOG("error: file device output '%s' can not be created", settings.fileOutputPath.c_str());
      return false;
    }
    filePath_ = request.path;
    return true;
  }

  bool start() override {
    // A second start does nothing.
    if (running_.load()) return true;
    running_.store(true);
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() override {
    running_.store(false);
    // Joining waits for a callback in progress, so none runs after stop() returns.
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    platformSetCurrentThreadName(file_ != nullptr ? "fileAudioDevice" : "nullAudioDevice");
    // Truncated to whole nanoseconds: 512 frames at 48000 Hz give 10666666 ns.
    const long long period = static_cast<long long>(1e9 * bufferFrames_ / rate_);
    timespec deadline;
    // The first deadline is now, so the first callback runs at once.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (running_.load(std::memory_order_relaxed)) {
      fillInput();
      proc_(inputChannels_ > 0 ? input_.data() : nullptr, output_.data(), bufferFrames_, client_);
      // A short write stops all further writing for the rest of the run.
      if (file_ != nullptr && !fileFailed_ &&
          file_->putSamples(reinterpret_cast<const char*>(output_.data()), bufferFrames_) < bufferFrames_) {
        // The writer keeps only whole frames and a header that matches them; nothing more is written.
        fileFailed_ = true;
        ZRLOG("error: file device: writing '%s' failed (disk full?), the output is no longer recorded",
              filePath_);
      }
      addNanoseconds(deadline, period);
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // After a long stall (debugger, suspended machine, a loaded machine holding the thread) start the
      // clock afresh instead of racing to catch up. The buffers of the time skipped are lost, as a sound
      // card's would be: counted, so that whoever judges the output knows it has a hole in its time.
      const long long late = diffNanoseconds(now, deadline);
      if (late > 8 * period) {
        // For example, 100 ms late with a 10.67 ms period exceeds 8 periods (85.3 ms) and counts 9
        // xruns.
        xruns_.fetch_add(static_cast<unsigned>(late / period), std::memory_order_relaxed);
        deadline = now;
      }
      sleepUntil(deadline);
    }
  }

  void fillInput() {
    // The callback then gets a null input, so input_ is left as it is.
    if (inputChannels_ <= 0) return;
    const size_t want = input_.size();
    // filePos_ counts floats. Once the file is used up the input stays silent; it does not loop.
    const size_t have = filePos_ < fileInput_.size() ? std::min(want, fileInput_.size() - filePos_) : 0;
    if (have > 0) std::memcpy(input_.data(), fileInput_.data() + filePos_, have * sizeof(float));
    std::fill(input_.begin() + have, input_.end(), 0.0f);
    filePos_ += have;
  }

  void closeOutputFile() {
    if (file_ == nullptr) return;
    file_->close();
    file_.reset();
  }

  ZRAudioStreamProc proc_;
  void* client_;
  std::vector<float> input_, output_, fileInput_;
  size_t filePos_ = 0;
  // The output file; its writer keeps the header's sizes true as it grows.
  std::unique_ptr<ZRDecoderWav> file_;
  ZRString filePath_;
  bool fileFailed_ = false;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ZRAudioBackendStream> openClockedAudioStream(const TCAdevice& row, int bufferFrames,
                                                             ZRAudioStreamProc proc, void* client) {
  auto stream = std::make_unique<ClockedStream>(proc, client);
  // Null when the File output cannot be created; no other case fails.
  if (!stream->open(row, bufferFrames)) return nullptr;
  return stream;
}
