// The process's resident memory over an evening of use, time-compressed: two decks take turns loading,
// analysing and playing tracks (six MP3s of 2.5 to 6 minutes, each loaded several times, the first
// loads without stripe data, and once a 24-minute mix), the preview player pre-listens the next track and a
// sampler slot loads a sample for each. The audio is pulled as the sound device would, as fast as the decks
// deliver it, so an hour of use (32 tracks, each played for 90 seconds of its audio) takes a minute or two.
// Printed: the resident size after each track and its growth after the first tracks (the goal: none), also
// track for track (the mean growth from a load to the same track's load on the same deck three cycles
// later), beside the reference of the same run, the memory one decoded track of the set holds on a deck.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_media.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_audio_block_pool.h"
#include "dsp/engine/zr_preview_player.h"
#include "dsp/engine/zr_sampler_player.h"
#include "platform/large_allocations.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTracks = 6;
constexpr int kLoads = 32;
// Tracks loaded before the resident size counts as settled.
constexpr int kWarmUpLoads = 8;
// The load that takes the long mix instead, and its length.
constexpr int kLongMixLoad = 13;
constexpr int kLongMixSeconds = 24 * 60;
constexpr int kPlayedSeconds = 90;

double residentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int trackSeconds(int i) {
  return i == kTracks ? kLongMixSeconds : 150 + 42 * i;
}

// Made once per run, outside any measuring, and removed at exit: kTracks drum tracks of different
// lengths and tempos, the long mix after them, and a 4-second sample.
struct Media {
  Media() {
    for (int i = 0; i <= kTracks; ++i) {
      const double period = 60.0 / (118 + 3 * i) * kRate;
      tracks.push_back(bench_media::makeMp3(
          ("track" + std::to_string(i) + ".mp3").c_str(), trackSeconds(i),
          [=](int64_t n, int16_t& l, int16_t& r) {
            const double inBeat = std::fmod(static_cast<double>(n), period);
            double v = 0.05 * std::sin(2 * M_PI * (220 + 20 * i) * n / kRate);
            if (inBeat < 6000) {
              v += 0.8 * std::sin(2 * M_PI * (60 + 80 * std::exp(-inBeat / 1500)) * inBeat / kRate) *
                   std::exp(-inBeat / 3000);
            }
            l = r = static_cast<int16_t>(std::lrint(std::clamp(v, -1.0, 1.0) * 20000));
          }));
    }
    sample = bench_media::makeAudioFile(
        "sample.wav", "wav", "pcm_s16le", kRate, 4, [](int64_t n, int16_t& l, int16_t& r) {
          l = r = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 330 * n / kRate));
        });
  }
  ~Media() {
    for (const std::string& t : tracks) bench_media::removeMp3(t);
    bench_media::removeMp3(sample);
  }
  bool ok() const {
    return !sample.empty() &&
           std::none_of(tracks.begin(), tracks.end(), [](const std::string& t) { return t.empty(); });
  }
  std::vector<std::string> tracks;
  std::string sample;
};

bool waitFor(CSoundSource& deck, bool (*done)(CSoundSource&)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done(deck)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool load(CSoundSource& deck, const std::string& path) {
  ZRCodecBase::OpenStruct r;
  r.path = ZRString(path);
  while (!deck.OpenFileName(&r, nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return waitFor(deck, [](CSoundSource& d) { return !d.isLoadPending() && d.isTrackReady(); }) &&
         waitFor(deck,
                 [](CSoundSource& d) { return d.GetLoadingProgressPercent() == 100 && d.isAnalysisDone(); });
}

void BM_EveningMemory(benchmark::State& state) {
  // The allocator as the program settles it at start-up.
  settleLargeAllocations();
  static const Media media;
  if (!media.ok()) return state.SkipWithError("no MP3 encoder in this FFmpeg build");
  std::string stripes = "/tmp/orvel-bench-evening-XXXXXX";
  if (!mkdtemp(stripes.data())) return state.SkipWithError("no folder");
  std::vector<double> resident;
  for (auto _ : state) {
    CSoundSource deckA(0, ZRString(stripes)), deckB(1, ZRString(stripes));
    ZRPreviewPlayer preview(0, true, false);
    std::unique_ptr<ZRSamplerPlayer> sampler(ZRSamplerPlayer::create(0));
    std::vector<float> buffer(2 * 1024), other(2 * 1024);
    for (int i = 0; i < kLoads; ++i) {
      CSoundSource& deck = i % 2 == 0 ? deckA : deckB;
      CSoundSource& playing = i % 2 == 0 ? deckB : deckA;
      if (!load(deck, media.tracks[i == kLongMixLoad ? kTracks : i % kTracks])) {
        state.SkipWithError("a track did not load");
        break;
      }
      preview.OpenFileName(ZRString(media.tracks[(i + 1) % kTracks]));
      if (sampler) {
        sampler->Open(ZRString(media.sample));
        sampler->SetPlaying(1);
      }
      deck.PlayPause(1);
      // The new track mixed in over the playing one, both pulled as the device pulls them.
      for (int f = 0; f < kPlayedSeconds * kRate; f += 1024) {
        deck.GetSamples(buffer.data(), 1024);
        playing.GetSamples(other.data(), 1024);
        preview.GetSamples(other.data(), 1024);
        if (sampler) sampler->GetSamples(other.data(), 1024);
      }
      playing.PlayPause(0);
      preview.Close();
      resident.push_back(residentMb());
    }
  }
  std::filesystem::remove_all(stripes);
  if (resident.size() < static_cast<size_t>(kLoads)) return;
  for (size_t i = 0; i < resident.size(); ++i)
    std::printf("track %2zu: %.1f MB resident\n", i + 1, resident[i]);
  const double settled = resident[kWarmUpLoads - 1];
  const double peak = *std::max_element(resident.begin() + kWarmUpLoads, resident.end());
  // The reference: one decoded track of the set on a deck (its one-second blocks).
  const double oneTrack = (trackSeconds(kTracks / 2) * sizeof(ZRAudioBlock)) / (1024.0 * 1024.0);
  state.counters["settled_mb"] = settled;
  state.counters["end_mb"] = resident.back();
  state.counters["growth_mb"] = resident.back() - settled;
  state.counters["peak_growth_mb"] = peak - settled;
  state.counters["one_track_mb"] = oneTrack;
  state.counters["growth_x_track"] = (resident.back() - settled) / oneTrack;
  // The resident size moves by a megabyte or two with which track each deck holds and what the last
  // analysis left: the same moment of the track cycle (the same track on the same deck, three cycles
  // later), averaged over a cycle, shows growth without that swing.
  constexpr int kCycle = kTracks;
  static_assert(
      kCycle % 2 == 0 && kWarmUpLoads - 1 + kCycle <= kLongMixLoad && kWarmUpLoads - 1 + 4 * kCycle <= kLoads,
      "the same track on the same deck, the long mix in neither");
  double cycleGrowth = 0;
  for (int i = kWarmUpLoads - 1; i < kWarmUpLoads - 1 + kCycle; ++i) {
    cycleGrowth += resident[i + 3 * kCycle] - resident[i];
  }
  state.counters["track_for_track_growth_mb"] = cycleGrowth / kCycle;
}
BENCHMARK(BM_EveningMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
