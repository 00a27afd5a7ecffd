#pragma once
// Beat tracks whose every beat can be told apart, and what a recording of them says about how they were
// played. Beat k of a step track is a short tone burst of its own frequency (base + k steps), silent
// between the bursts, so that a recording of the master tells, beat by beat, which beat of the track
// sounded and when: a loop shows as beats that come back in a cycle, a jump as a step back, a tempo as
// the spacing of the bursts. Two tracks in bands far apart (one below 2 kHz, one above 3 kHz) can be
// heard apart in one recording.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvel_e2e {

struct StepTrack {
  double bpm = 120;
  double firstBeatSeconds = 0.1;
  double seconds = 60;
  double baseHz = 300;
  double stepHz = 10;  // 0: every beat has the same tone
  double burstSeconds = 0.2;
};

// The tone of beat k.
double stepFrequency(const StepTrack& track, int beat);
// The number of beats in the track.
int stepCount(const StepTrack& track);
// The track as interleaved 16-bit stereo at rate.
std::vector<int16_t> renderStepTrack(const StepTrack& track, int rate);

// The starts (in seconds) of the bursts in samples[] that sound between lowHz and highHz (0: no bound on
// that side): the band is cut out with fourth-order filters, and a burst starts where the band's level
// rises above 30 % of its loudest after at least 40 ms below 15 % and stays above 15 % for 30 ms (a click
// does not). The loudest is taken within levelSpans ([from, to) in seconds), or over all samples when none
// are given: a recording that holds other, louder sound in the band (an effect's resonance, another song)
// would otherwise lift the bar above the song's own bursts.
std::vector<double> burstStarts(const std::vector<float>& samples, int rate, double lowHz, double highHz,
                                const std::vector<std::pair<double, double>>& levelSpans = {});

struct HeardBeat {
  double seconds = 0;  // where the burst starts in the recording
  int beat = -1;       // which beat of the track sounded there
};

// For each burst start, the beat of track whose tone (times speed, the deck's playing speed without key
// lock) is the strongest in the burst.
std::vector<HeardBeat> heardBeats(const std::vector<float>& samples, int rate,
                                  const std::vector<double>& starts, const StepTrack& track,
                                  double speed = 1.0);

// The beats told for a failure message: "12.5:3 13:4 ..." (seconds:beat), and times: "12.5 13 ...".
std::string told(const std::vector<HeardBeat>& heard);
std::string told(const std::vector<double>& times);

// The gaps between neighbouring times in [from, to).
std::vector<double> gaps(const std::vector<double>& times, double from, double to);

// The even grid that times lie on best: each time is taken as the beat of its nearest multiple of nominal
// seconds from the first (a beat not heard leaves a gap, not a shift), and the grid is the least-squares
// line through them. Its spacing, and the farthest a time lies off it (0, 0 for fewer than two times).
struct BeatGrid {
  double spacing = 0;
  double worstOffset = 0;
};
BeatGrid fitGrid(const std::vector<double>& times, double nominal);

// The last beat heard at or before seconds (-1: none).
int beatBefore(const std::vector<HeardBeat>& heard, double seconds);

}  // namespace orvel_e2e
