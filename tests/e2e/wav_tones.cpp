/*
 * Reads WAV and AIFF files into mono float samples, checks that an AIFF header agrees with its
 * sound data, and measures tones and sound in the samples. The readers load the whole file and
 * walk its chunks from byte 12. toneAmplitude feeds classifyWindows, whose per-window labels
 * toneRuns merges into runs for describeRuns and foldRuns. soundingStretches, bestOffset and
 * likeness feed recordingInMaster, which finds where a recording sits in a master and how closely
 * it matches there. wavSecondsOnDisk works out a WAV's duration from its header and its size on
 * disk.
 */
#include "wav_tones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvel_e2e {

namespace {

// RIFF fields are little-endian: byte 0 is the lowest.
uint32_t le32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Stores the reason only when the caller asked for one, and returns false so a reader can return
// its result directly.
bool fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// Format 3 is IEEE float, copied as is. Integer samples are scaled into [-1, 1) by their full
// range. The 24-bit case places the three bytes in the top of a 32-bit word and shifts back to
// extend the sign: bytes 00 00 80 give -8388608, which is -1.0.
float sampleAt(const unsigned char* p, int format, int bits) {
  if (format == 3 && bits == 32) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  switch (bits) {
    case 16:
      return static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
    case 24: {
      int32_t v =
          static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24));
      return static_cast<float>(v >> 8) / 8388608.0f;
    }
    default:
      return static_cast<float>(static_cast<int32_t>(le32(p))) / 2147483648.0f;
  }
}

}  // namespace

// The fmt chunk has to come before the data chunk; otherwise channels is still 0 when data is
// reached and the file is refused as unsupported.
bool readWavMono(const std::string& path, std::vector<float>& samples, int& rate, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot open " + path);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4))
    return fail(error, path + " is not a WAV file");
  int format = 0, channels = 0, bits = 0;
  rate = 0;
  size_t at = 12;
  // The loop needs room for an 8-byte chunk header: a four-letter id and then a 32-bit size.
  while (at + 8 <= bytes.size()) {
    const uint32_t size = le32(bytes.data() + at + 4);
    const unsigned char* body = bytes.data() + at + 8;
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && at + 8 + 16 <= bytes.size()) {
      format = le16(body);
      channels = le16(body + 2);
      rate = static_cast<int>(le32(body + 4));
      bits = le16(body + 14);
      // For the extensible format 0xFFFE, the real format code is the first two bytes of the
      // sub-format GUID, at offset 24 of the fmt body.
      if (format == 0xFFFE && size >= 40 && at + 8 + 26 <= bytes.size()) format = le16(body + 24);
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      if (channels <= 0 || rate <= 0 || (bits != 16 && bits != 24 && bits != 32) ||
          (format != 1 && format != 3))
        return fail(error, path + ": unsupported sample format");
      const size_t available = bytes.size() - (at + 8);
      // A size of 0, or one past the file's end, as written by a stream that never went back to
      // fill it in, is read as the rest of the file.
      const size_t length = size == 0 || size > available ? available : size;
      const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
      const size_t frames = length / frameBytes;
      samples.resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        const unsigned char* frame = body + f * frameBytes;
        const float left = sampleAt(frame, format, bits);
        // Only the first two channels are averaged; a mono file counts its one sample twice, so
        // its level is unchanged.
        const float right = channels > 1 ? sampleAt(frame + bits / 8, format, bits) : left;
        samples[f] = 0.5f * (left + right);
      }
      return true;
    }
    // Chunks are padded to an even length; an odd size skips one byte more.
    at += 8 + size + (size & 1);
  }
  return fail(error, path + " has no data chunk");
}

// AIFF is big-endian, and only 16-bit samples are read. Channels are mixed to mono the same way as
// in readWavMono.
bool readAiffMono(const std::string& path, std::vector<float>& samples, int& rate, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot open " + path);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "FORM", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "AIFF", 4) != 0)
    return fail(error, path + " is not an AIFF file");
  auto be32 = [](const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  };
  auto be16 = [](const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); };
  int channels = 0, bits = 0;
  rate = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = be32(bytes.data() + at + 4);
    const unsigned char* body = bytes.data() + at + 8;
    if (std::memcmp(bytes.data() + at, "COMM", 4) == 0 && at + 8 + 18 <= bytes.size()) {
      channels = be16(body);
      bits = be16(body + 6);
      // The rate is an 80-bit float: exponent and the top 32 bits of the mantissa are enough here.
      const int exponent = (be16(body + 8) & 0x7fff) - 16383;
      // For 44100 Hz the exponent field is 0x400E (15) and the top mantissa bits are 0xAC440000,
      // which is 44100 * 65536; scaled by 2^(15 - 31) this gives 44100.
      rate = static_cast<int>(std::ldexp(static_cast<double>(be32(body + 10)), exponent - 31));
    } else if (std::memcmp(bytes.data() + at, "SSND", 4) == 0 && at + 16 <= bytes.size()) {
      if (channels <= 0 || rate <= 0 || bits != 16) return fail(error, path + ": unsupported sample format");
      // The SSND body opens with a 4-byte offset and a 4-byte block size, so the samples start 16
      // bytes into the chunk plus that offset.
      const size_t start = at + 16 + be32(body);
      const size_t frameBytes = static_cast<size_t>(channels) * 2;
      // Frames are counted to the file's end rather than to the chunk's size, and an offset at or
      // past the end gives none.
      const size_t frames = start < bytes.size() ? (bytes.size() - start) / frameBytes : 0;
      samples.resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        const unsigned char* frame = bytes.data() + start + f * frameBytes;
        const float left = static_cast<float>(static_cast<int16_t>(be16(frame))) / 32768.0f;
        const float right =
            channels > 1 ? static_cast<float>(static_cast<int16_t>(be16(frame + 2))) / 32768.0f : left;
        samples[f] = 0.5f * (left + right);
      }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return fail(error, path + " has no SSND chunk");
}

// Returns COMM's frame count only when the FORM size equals the file size minus 8 and that count
// times the frame size equals the sample bytes SSND holds. Otherwise it returns nullopt with the
// reason.
std::optional<long> aiffDeclaredFrames(const std::string& path, std::string* error) {
  const auto none = [error](const std::string& why) -> std::optional<long> {
    fail(error, why);
    return std::nullopt;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return none("cannot open " + path);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "FORM", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "AIFF", 4) != 0)
    return none(path + " is not an AIFF file");
  auto be32 = [&](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
  };
  auto be16 = [&](size_t at) { return static_cast<uint32_t>((bytes[at] << 8) | bytes[at + 1]); };
  if (be32(4) != bytes.size() - 8)
    return none(path + ": the FORM size " + std::to_string(be32(4)) + " is not the file's " +
                std::to_string(bytes.size() - 8) + " bytes");
  std::optional<long> frames;
  uint32_t frameBytes = 0;
  std::optional<uint32_t> soundBytes;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = be32(at + 4);
    if (std::memcmp(bytes.data() + at, "COMM", 4) == 0 && at + 8 + 18 <= bytes.size()) {
      // The COMM body starts at at + 8: channels at +8, frame count at +10 and sample size at +14.
      // Bits round up to whole bytes, so two 24-bit channels make 6-byte frames.
      frames = static_cast<long>(be32(at + 10));
      frameBytes = be16(at + 8) * ((be16(at + 14) + 7) / 8);
    } else if (std::memcmp(bytes.data() + at, "SSND", 4) == 0 && at + 16 <= bytes.size()) {
      // Example: an SSND size of 1008 with offset 0 leaves 1000 sample bytes. The min keeps an
      // offset larger than the size from wrapping below zero.
      if (at + 8 + size > bytes.size()) return none(path + ": its SSND chunk runs past the file's end");
      // The chunk's size counts its offset and block size fields and any offset before the samples.
      soundBytes = size - std::min<uint32_t>(size, 8 + be32(at + 8));
    }
    at += 8 + size + (size & 1);
  }
  if (!frames || !soundBytes) return none(path + " has no COMM or no SSND chunk");
  // If either chunk appears more than once, the last one read is the one compared.
  if (static_cast<uint64_t>(*frames) * frameBytes != *soundBytes)
    return none(path + ": COMM declares " + std::to_string(*frames) + " frames, SSND holds " +
                std::to_string(*soundBytes) + " bytes");
  return frames;
}

double toneAmplitude(const std::vector<float>& samples, size_t from, size_t count, double frequency,
                     int rate) {
  if (from >= samples.size() || count == 0) return 0;
  // A stretch that runs past the end is cut to the samples left.
  count = std::min(count, samples.size() - from);
  const double w = 2.0 * M_PI * frequency / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0, windowSum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count));
    windowSum += hann;
    const double s0 = samples[from + i] * hann + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // Rounding can push power slightly below zero; it is clamped before the square root.
  return windowSum > 0 ? 2.0 * std::sqrt(std::max(power, 0.0)) / windowSum : 0;
}

// Non-overlapping windows of windowSeconds are used, and a partial window at the end is dropped.
// Each window is labelled from both tones' amplitudes: "AB", "A", "B", "-" for neither, or "?"
// when either tone is between present and absent.
std::vector<std::string> classifyWindows(const std::vector<float>& samples, int rate, double a, double b,
                                         double windowSeconds) {
  const size_t window = static_cast<size_t>(windowSeconds * rate);
  std::vector<double> ampA, ampB;
  for (size_t at = 0; window > 0 && at + window <= samples.size(); at += window) {
    ampA.push_back(toneAmplitude(samples, at, window, a, rate));
    ampB.push_back(toneAmplitude(samples, at, window, b, rate));
  }
  const double peakA = ampA.empty() ? 0 : *std::max_element(ampA.begin(), ampA.end());
  const double peakB = ampB.empty() ? 0 : *std::max_element(ampB.begin(), ampB.end());
  // A tone that never reaches a tenth of the other's loudest window never sounded: what shows at its
  // frequency is the spread of the other song's beat clicks, and measured against its own loudest window
  // that spread would pass for the tone at every beat.
  const double never = std::max(1e-4, std::max(peakA, peakB) / 10);
  // A level against its tone's loudest window: "present", "absent" or in between.
  auto state = [never](double level, double peak) {
    // With peak 0.2, a level above 0.04 is present, below about 0.0067 is absent, and 0.02 is
    // undecided. A tone whose peak is at or under never is absent everywhere.
    if (peak <= never) return 0;
    if (level > peak / 5) return 1;
    if (level < peak / 30) return 0;
    return -1;
  };
  std::vector<std::string> labels;
  for (size_t i = 0; i < ampA.size(); ++i) {
    const int sa = state(ampA[i], peakA), sb = state(ampB[i], peakB);
    if (sa < 0 || sb < 0) {
      labels.push_back("?");
    } else {
      labels.push_back(sa && sb ? "AB" : sa ? "A" : sb ? "B" : "-");
    }
  }
  return labels;
}

// Groups equal neighbouring labels. It drops "?" and any group shorter than minRun, and extends a
// kept run over dropped windows when the next kept group has the same label. For A A A ? A A B
// with minRun 2, this gives one A run from 0 of length 6; the lone B is dropped. Silence at either
// end is then removed.
std::vector<ToneRun> toneRuns(const std::vector<std::string>& windows, size_t minRun) {
  std::vector<ToneRun> runs;
  size_t i = 0;
  while (i < windows.size()) {
    size_t j = i;
    while (j < windows.size() && windows[j] == windows[i]) ++j;
    if (windows[i] != "?" && j - i >= minRun) {
      if (!runs.empty() && runs.back().label == windows[i]) {
        runs.back().length = j - runs.back().start;
      } else {
        runs.push_back(ToneRun{windows[i], i, j - i});
      }
    }
    i = j;
  }
  while (!runs.empty() && runs.front().label == "-") runs.erase(runs.begin());
  while (!runs.empty() && runs.back().label == "-") runs.pop_back();
  return runs;
}

// Start and length are divided by 10, so each window is taken as a tenth of a second.
std::string describeRuns(const std::vector<ToneRun>& runs) {
  std::ostringstream told;
  for (const ToneRun& run : runs)
    told << run.label << " for " << run.length / 10.0 << " s from " << run.start / 10.0 << " s; ";
  return told.str();
}

// Keeps just the labels of toneRuns, in order.
std::vector<std::string> foldRuns(const std::vector<std::string>& windows, size_t minRun) {
  std::vector<std::string> labels;
  for (const ToneRun& run : toneRuns(windows, minRun)) labels.push_back(run.label);
  return labels;
}

// The stretches of samples[] that sound (10 ms windows louder than threshold in RMS, gaps shorter than
// 50 ms bridged), as [first, end) sample positions.
std::vector<std::pair<size_t, size_t>> soundingStretches(const std::vector<float>& samples, int rate,
                                                         double threshold) {
  // Windows are a hundredth of a second: 441 samples at 44.1 kHz. A rate under 100 makes the
  // window zero and the result empty.
  const size_t window = static_cast<size_t>(rate) / 100;
  std::vector<std::pair<size_t, size_t>> stretches;
  for (size_t from = 0; window > 0 && from + window <= samples.size(); from += window) {
    double energy = 0;
    for (size_t i = from; i < from + window; ++i) energy += double{samples[i]} * samples[i];
    if (std::sqrt(energy / window) < threshold) continue;
    // from and the previous end are both multiples of window, so up to four quiet windows between
    // loud ones are bridged.
    if (!stretches.empty() && from - stretches.back().second < 5 * window) {
      stretches.back().second = from + window;
    } else {
      stretches.push_back({from, from + window});
    }
  }
  return stretches;
}

// Uses the same 10 ms windows as soundingStretches; it returns 0 when samples hold no whole
// window.
double loudestWindowRms(const std::vector<float>& samples, int rate) {
  const size_t window = static_cast<size_t>(rate) / 100;
  double loudest = 0;
  for (size_t from = 0; window > 0 && from + window <= samples.size(); from += window) {
    double energy = 0;
    for (size_t i = from; i < from + window; ++i) energy += double{samples[i]} * samples[i];
    loudest = std::max(loudest, std::sqrt(energy / window));
  }
  return loudest;
}

// Upward zero crossings per second in samples[from, end): the pitch of a tone, whatever its shape.
double crossingsPerSecond(const std::vector<float>& samples, size_t from, size_t end, int rate) {
  // A 440 Hz sine over one second gives about 440.
  size_t crossings = 0;
  for (size_t i = from + 1; i < end && i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  // The count stops at the last sample, but the divisor stays end - from, so a range past the end
  // reads low.
  return end > from ? crossings * static_cast<double>(rate) / (end - from) : 0.0;
}

// The start of the first sounding stretch, or nullopt when nothing passes threshold.
std::optional<size_t> firstSound(const std::vector<float>& samples, int rate, double threshold) {
  const std::vector<std::pair<size_t, size_t>> stretches = soundingStretches(samples, rate, threshold);
  if (stretches.empty()) return std::nullopt;
  return stretches.front().first;
}

// Tries each shift at in [from, end). It compares 4096 samples of part, starting at partAt, with
// whole at at + partAt, and keeps the shift whose product is largest against whole's norm. If no
// shift fits inside both vectors, from is returned.
size_t bestOffset(const std::vector<float>& whole, const std::vector<float>& part, size_t partAt, size_t from,
                  size_t end) {
  const size_t probe = 4096;
  size_t best = from;
  double largest = -1e300;
  for (size_t at = from; at < end && at + partAt + probe <= whole.size() && partAt + probe <= part.size();
       ++at) {
    double product = 0, energy = 0;
    for (size_t i = 0; i < probe; ++i) {
      product += double{whole[at + partAt + i]} * part[partAt + i];
      energy += double{whole[at + partAt + i]} * whole[at + partAt + i];
    }
    // part's energy is the same for every shift, so dividing by whole's norm alone is enough to
    // rank the shifts like a normalised correlation.
    const double correlation = product / std::sqrt(std::max(energy, 1e-12));
    if (correlation > largest) {
      largest = correlation;
      best = at;
    }
  }
  return best;
}

// Compares whole from offset with part one second at a time. The gain is the least-squares scale
// of part onto whole, and the remainder is what is left relative to whole's energy: 0 when whole
// is part times a constant.
Likeness likeness(const std::vector<float>& whole, const std::vector<float>& part, size_t offset, int rate) {
  Likeness told;
  const size_t second = static_cast<size_t>(rate);
  for (size_t at = 0; at + second <= part.size() && offset + at + second <= whole.size(); at += second) {
    double product = 0, partEnergy = 0, wholeEnergy = 0;
    for (size_t i = at; i < at + second; ++i) {
      product += double{whole[offset + i]} * part[i];
      partEnergy += double{part[i]} * part[i];
      wholeEnergy += double{whole[offset + i]} * whole[offset + i];
    }
    // A mean square under 1e-4 is an RMS under 0.01.
    if (wholeEnergy / second < 1e-4) continue;  // silence says nothing
    const double gain = product / std::max(partEnergy, 1e-12);
    double remainder = 0;
    for (size_t i = at; i < at + second; ++i) {
      const double d = double{whole[offset + i]} - gain * part[i];
      remainder += d * d;
    }
    // Only the worst second's remainder and the spread of gains over the measured seconds are
    // kept.
    told.worstRemainder = std::max(told.worstRemainder, std::sqrt(remainder / wholeEnergy));
    told.lowestGain = std::min(told.lowestGain, gain);
    told.highestGain = std::max(told.highestGain, gain);
    ++told.seconds;
  }
  return told;
}

std::optional<Likeness> recordingInMaster(const std::vector<float>& master,
                                          const std::vector<float>& recorded, int rate, size_t* offset) {
  const std::optional<size_t> inMaster = firstSound(master, rate, 0.01);
  const std::optional<size_t> inRecording = firstSound(recorded, rate, 0.01);
  // The recording must start no earlier in the master than in itself, or the offset would be
  // negative.
  if (!inMaster || !inRecording || *inMaster < *inRecording) return std::nullopt;
  // The first sound lies the same way in both, within a second of the device's catching up.
  const size_t guess = *inMaster - *inRecording, slack = static_cast<size_t>(rate);
  // Example at 44.1 kHz: first sounds at 88200 in the master and 22050 in the recording give a
  // guess of 66150 and a search from 22050 to 110250. The probe starts at 44100, half a second
  // into the sound.
  const size_t probeAt = *inRecording + static_cast<size_t>(rate) / 2;
  const size_t at = bestOffset(master, recorded, probeAt, guess > slack ? guess - slack : 0, guess + slack);
  if (offset != nullptr) *offset = at;
  return likeness(master, recorded, at, rate);
}

// Only the first 512 bytes are read for the header. The duration is the file size past the data
// chunk's header divided by bytes per second; the data chunk's own size field is not used.
double wavSecondsOnDisk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[512] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const size_t got = static_cast<size_t>(in.gcount());
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // An unreadable file, a header under 44 bytes or no RIFF id gives 0.
  if (ec || got < 44 || std::memcmp(head, "RIFF", 4) != 0) return 0;
  const auto le16 = [&](size_t at) { return head[at] | (head[at + 1] << 8); };
  const auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(head[at] | (head[at + 1] << 8) | (head[at + 2] << 16)) |
           (static_cast<uint32_t>(head[at + 3]) << 24);
  };
  double bytesPerSecond = 0;
  for (size_t at = 12; at + 8 <= got;) {
    const uint32_t chunk = le32(at + 4);
    // Bytes per second is rate times channels times whole bytes per sample, e.g. 44100 * 2 * 2 =
    // 176400.
    if (std::memcmp(head + at, "fmt ", 4) == 0 && at + 24 <= got)
      bytesPerSecond = static_cast<double>(le32(at + 8 + 4)) * le16(at + 8 + 2) * (le16(at + 8 + 14) / 8);
    // At 176400 bytes a second, a 1764044-byte file with data starting at byte 44 gives 10 s. A
    // data chunk before any fmt chunk gives 0.
    if (std::memcmp(head + at, "data", 4) == 0)
      return bytesPerSecond > 0 ? static_cast<double>(size - (at + 8)) / bytesPerSecond : 0;
    at += 8 + chunk + (chunk & 1);
  }
  return 0;
}

}  // namespace orvel_e2e
