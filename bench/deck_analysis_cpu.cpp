// The CPU a deck spends on a track it has never seen, from the load request until the track is decoded
// and analysed (waveform, tempo, beat grid, gain), beside the CPU of aubio's beat tracker ("aubiotrack",
// Debian's aubio-tools) on the same MP3 file in the same run: a 4-minute and a 64-minute track of drums
// at 124 BPM. Also the tempo detector alone (per-block onsets and the final estimation, on samples
// decoded beforehand) beside the same reference, and its CPU per minute of audio, which should not grow
// with the length. The deck's first load of the run is given apart from the later ones: it also makes
// resident the memory the track's blocks live in, which later loads reuse; the page faults of each are
// printed beside (on this kind of machine first-touching memory costs milliseconds a megabyte: most of
// the first load's extra CPU). Targets: the deck at most 0.8 x the reference at 4 minutes and 1.0 x at
// 64 minutes. Without aubiotrack on the machine the reference counters are left out. The allocator is
// settled as the program settles it at start-up.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_media.h"
#include "codecs/zr_master_codec.h"
#include "dsp/engine/sound_source.h"
#include "dsp/zr_audio_detection.h"
#include "platform/large_allocations.h"

extern char** environ;

namespace {

constexpr int kRate = 44100;

// Before any thread starts.
[[maybe_unused]] const bool allocationsSettled = settleLargeAllocations();

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
}

double cpuOf(int who) {
  rusage u{};
  getrusage(who, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The process's page faults that found the page missing without reading a file: each makes fresh memory
// resident (a small page, or a huge one where the system gives it).
long freshPageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// A 124 BPM kick, snare and hats pattern over a quiet chord, as an MP3 of the given minutes; made once
// per length, outside any timing, and removed at exit.
struct Tracks {
  ~Tracks() {
    for (const auto& [minutes, path] : paths) bench_media::removeMp3(path);
  }
  const std::string& get(int minutes) {
    std::string& path = paths[minutes];
    if (!path.empty()) return path;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1, 1);
    const double period = 60.0 / 124 * kRate;
    path = bench_media::makeMp3("drums.mp3", minutes * 60, [&](int64_t n, int16_t& left, int16_t& right) {
      const double inBeat = std::fmod(static_cast<double>(n), period);
      const int beat = static_cast<int>(n / period);
      double v = 0.05 * (std::sin(2 * M_PI * 220 * n / kRate) + std::sin(2 * M_PI * 277 * n / kRate));
      if (inBeat < 6000) {
        v += beat % 2 == 0 ? 0.8 * std::sin(2 * M_PI * (60 + 80 * std::exp(-inBeat / 1500)) * inBeat / kRate) *
                                 std::exp(-inBeat / 3000)
                           : 0.4 * noise(rng) * std::exp(-inBeat / 900);
      }
      const double half = std::fmod(inBeat + period / 2, period);
      if (half < 1000) v += 0.2 * noise(rng) * std::exp(-half / 200);
      left = right = static_cast<int16_t>(std::lrint(std::clamp(v, -1.0, 1.0) * 20000));
    });
    return path;
  }
  std::map<int, std::string> paths;
};

Tracks& tracks() {
  static Tracks t;
  return t;
}

// The CPU seconds of "aubiotrack -i path" (its output dropped), or a negative value without the tool.
double aubioCpuSeconds(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"aubiotrack", "-i", path.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, "aubiotrack", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

void requestLoad(CSoundSource& deck, const std::string& path) {
  ZRCodecBase::OpenStruct r;
  r.path = ZRString(path);
  while (!deck.OpenFileName(&r, nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The deck's CPU (every thread of the process but this one) and the fresh pages it faulted in, from the
// load request of a track without stripe data until its analysis is done; a negative CPU when it does not
// finish within ten minutes.
struct DeckLoad {
  double cpu = -1;
  long faults = 0;
};

DeckLoad deckLoad(const std::string& path) {
  std::string folder = "/tmp/orvel-bench-deck-analysis-XXXXXX";
  if (!mkdtemp(folder.data())) return {};
  DeckLoad load;
  {
    CSoundSource deck(0, ZRString(folder));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = cpuOf(RUSAGE_SELF) - cpuOf(RUSAGE_THREAD);
    const long faultsBefore = freshPageFaults();
    requestLoad(deck, path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!(deck.GetLoadingProgressPercent() == 100 && deck.isAnalysisDone()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (deck.isAnalysisDone()) {
      load.cpu = cpuOf(RUSAGE_SELF) - cpuOf(RUSAGE_THREAD) - before;
      load.faults = freshPageFaults() - faultsBefore;
    }
  }
  std::filesystem::remove_all(folder);
  return load;
}

// The whole file as the deck reads it: 16-bit stereo at 44100 Hz.
std::vector<int16_t> decodeAll(const std::string& path) {
  ZRMasterCodec codec(30);
  ZRCodecBase::OpenStruct request;
  request.path = ZRString(path);
  request.format = TDSPAudioFormat{kRate, 2, 16, 16, 0, 0};
  std::vector<int16_t> all;
  if (!codec.openFileOrStream(&request, 1.0f)) return all;
  std::vector<int16_t> block(2 * kRate);
  for (int pos = 0;; pos += kRate) {
    const int n = codec.getSamplesShort(block.data(), kRate, pos);
    all.insert(all.end(), block.begin(), block.begin() + 2 * std::max(0, n));
    if (n < kRate) break;
  }
  codec.close();
  return all;
}

// The detector alone on decoded samples, as the deck feeds it: one-second blocks, then the final
// estimation (on this thread; its CPU seconds).
double detectorCpuSeconds(const std::vector<int16_t>& samples) {
  const int frames = static_cast<int>(samples.size() / 2);
  const int blocks = (frames + kRate - 1) / kRate;
  std::vector<float> onsets(static_cast<size_t>(blocks) * 441 + 1), marks(onsets.size());
  std::unique_ptr<ZRAudioDetection> detector(ZRAudioDetection::create(true, false, false));
  detector->setMarkValues(55.0f, 65.0f);
  const double before = cpuOf(RUSAGE_THREAD);
  detector->resetAndStartProcessing(frames, 0);
  for (int b = 0; b < blocks; ++b) {
    const int n = std::min(kRate, frames - b * kRate);
    detector->process(samples.data() + 2 * static_cast<size_t>(b) * kRate, n, 2, onsets.data() + 441 * b, 0);
  }
  detector->detectAudioFeatures(onsets.data(), blocks * 441, -1, marks.data());
  benchmark::DoNotOptimize(marks.data());
  return cpuOf(RUSAGE_THREAD) - before;
}

void BM_DeckAnalysisCpu(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string& path = tracks().get(minutes);
  if (path.empty()) return state.SkipWithError("no MP3 encoder in this FFmpeg build");
  const std::vector<int16_t> samples = decodeAll(path);
  // The estimators print their findings: not part of what is measured.
  std::FILE* saved = stdout;
  stdout = std::fopen("/dev/null", "w");
  double deck = 0, deckFirst = -1, detector = 0, aubio = 0;
  long faults = 0, faultsFirst = -1;
  bool withAubio = true;
  for (auto _ : state) {
    const DeckLoad d = deckLoad(path);
    if (d.cpu < 0) {
      state.SkipWithError("the analysis did not finish");
      break;
    }
    if (deckFirst < 0) {
      deckFirst = d.cpu;
      faultsFirst = d.faults;
    }
    deck += d.cpu;
    faults += d.faults;
    detector += detectorCpuSeconds(samples);
    const double a = aubioCpuSeconds(path);
    withAubio = withAubio && a > 0;
    aubio += a;
  }
  std::fclose(stdout);
  stdout = saved;
  const double n = static_cast<double>(state.iterations());
  // The first load of the run also makes the memory its blocks live in resident; later loads reuse it.
  const double deckLater = n > 1 ? (deck - deckFirst) / (n - 1) : deckFirst;
  state.counters["deck_first_cpu_s"] = deckFirst;
  state.counters["deck_later_cpu_s"] = deckLater;
  state.counters["deck_first_faults"] = static_cast<double>(faultsFirst);
  state.counters["deck_later_faults"] =
      n > 1 ? static_cast<double>(faults - faultsFirst) / (n - 1) : static_cast<double>(faultsFirst);
  state.counters["detector_cpu_s"] = detector / n;
  state.counters["detector_ms_per_min"] = 1000 * detector / n / minutes;
  if (withAubio) {
    state.counters["aubio_cpu_s"] = aubio / n;
    state.counters["deck_first_x_aubio"] = deckFirst / (aubio / n);
    state.counters["deck_later_x_aubio"] = deckLater / (aubio / n);
    state.counters["detector_x_aubio"] = detector / aubio;
  }
}
BENCHMARK(BM_DeckAnalysisCpu)->Arg(4)->Arg(64)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
