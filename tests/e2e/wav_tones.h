#pragma once
// What the end-to-end run heard: the output file read back, and which of two tones sound in each short
// window of it (Goertzel filters at the two frequencies), folded into the order in which the tones came.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel_e2e {

// The first two channels of a WAV file (PCM 16/24/32-bit or 32-bit float) mixed to mono. A header whose
// data size was never written (a recording cut off) counts the rest of the file. false with a reason in
// error when the file cannot be read.
bool readWavMono(const std::string& path, std::vector<float>& samples, int& rate, std::string* error);
// The same for a 16-bit AIFF file (the recorder's AIFF recordings).
bool readAiffMono(const std::string& path, std::vector<float>& samples, int& rate, std::string* error);

// The sample frames an AIFF file's header declares (its COMM chunk), which a player takes for the file's
// length: nothing, with the reason in error, when the file is no AIFF file or its sizes disagree (the FORM
// size with the file's length, the SSND size with the declared frames, as a recording never closed
// leaves them).
std::optional<long> aiffDeclaredFrames(const std::string& path, std::string* error);

// The amplitude of frequency in samples[from, from + count) (Hann window; a full-scale sine gives ~1).
double toneAmplitude(const std::vector<float>& samples, size_t from, size_t count, double frequency,
                     int rate);

// Per window of windowSeconds: "A" (only tone a sounds), "B" (only b), "AB" (both), "-" (neither) or "?"
// (a tone between clearly present and clearly absent, a fade). A tone is present above 1/5 of its loudest
// window and absent below 1/30 of it; a tone whose loudest window stays under a tenth of the other's never
// sounded (what shows at its frequency is the other song's beat).
std::vector<std::string> classifyWindows(const std::vector<float>& samples, int rate, double a, double b,
                                         double windowSeconds);

// One stretch of windows with the same label.
struct ToneRun {
  std::string label;
  size_t start = 0;   // first window
  size_t length = 0;  // windows
};

// The stretches of windows with one label, in order, with "?" windows and stretches shorter than minRun
// windows dropped, neighbours with the same label joined, and the silence before and after dropped.
std::vector<ToneRun> toneRuns(const std::vector<std::string>& windows, size_t minRun);

// The runs told for a failure message: "A for 3 s from 0.5 s; AB for ..." (windows of a tenth of a second).
std::string describeRuns(const std::vector<ToneRun>& runs);

// The labels in order of appearance, each run counted once, with "?" windows, runs shorter than minRun
// windows and the silence before and after dropped: e.g. {"A", "AB", "B"}.
std::vector<std::string> foldRuns(const std::vector<std::string>& windows, size_t minRun);

// Seconds of sound a WAV file being written holds so far, from its header and its size (0 while it has
// no header yet).
double wavSecondsOnDisk(const std::string& path);

// The stretches of samples[] that sound (10 ms windows louder than threshold in RMS, gaps shorter than
// 50 ms bridged), as [first, end) sample positions.
std::vector<std::pair<size_t, size_t>> soundingStretches(const std::vector<float>& samples, int rate,
                                                         double threshold);

// The RMS of the loudest 10 ms window of samples[].
double loudestWindowRms(const std::vector<float>& samples, int rate);

// Upward zero crossings per second in samples[from, end): the pitch of a tone, whatever its shape.
double crossingsPerSecond(const std::vector<float>& samples, size_t from, size_t end, int rate);

// The first sample of a 10 ms window louder than threshold (RMS); nothing when none is.
std::optional<size_t> firstSound(const std::vector<float>& samples, int rate, double threshold);

// Where part lies in whole, to the sample: the offset in [from, end) at which part's 4096 samples from
// partAt line up best with whole (the largest correlation).
size_t bestOffset(const std::vector<float>& whole, const std::vector<float>& part, size_t partAt, size_t from,
                  size_t end);

// How far part, laid on whole at offset, is from being whole times one gain in each second that sounds:
// the largest remainder (RMS of the difference over whole's RMS) of the seconds, and their gains' range.
struct Likeness {
  double worstRemainder = 0;
  double lowestGain = 1e9, highestGain = 0;
  int seconds = 0;
};
Likeness likeness(const std::vector<float>& whole, const std::vector<float>& part, size_t offset, int rate);

// A recording of the master (taken from some point on, before the output's last stage) laid where it
// lies in the master, found from the first sound of each; its likeness there, and the offset in master
// samples. Nothing when either is silent or the recording sounds before the master does.
std::optional<Likeness> recordingInMaster(const std::vector<float>& master,
                                          const std::vector<float>& recorded, int rate, size_t* offset);

}  // namespace orvel_e2e
