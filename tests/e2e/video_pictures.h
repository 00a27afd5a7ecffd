#pragma once
// Pictures the video window shows in the end-to-end runs, made at test time and told apart on screen: a
// short video whose every frame shows its own number as six black and white bars over a grey lower half,
// and a CDG that fills the screen with one colour for each three seconds of its song.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "video_cdg_media.h"
#include "xwd_image.h"

namespace orvel_e2e {

inline constexpr int kPictureSongSeconds = 30;
inline constexpr int kVideoFps = 2;
inline constexpr int kSegmentSeconds = 3;
inline constexpr int kSegments = kPictureSongSeconds / kSegmentSeconds;
// The CDG's colour of each segment (0..15 a channel): far from black, white and the video's grey.
inline constexpr std::array<std::array<int, 3>, kSegments> kSegmentColours{{{15, 0, 0},
                                                                            {0, 15, 0},
                                                                            {0, 0, 15},
                                                                            {15, 15, 0},
                                                                            {0, 15, 15},
                                                                            {15, 0, 15},
                                                                            {15, 8, 0},
                                                                            {8, 0, 15},
                                                                            {0, 8, 15},
                                                                            {8, 15, 0}}};

// Writes the CDG of kPictureSongSeconds: segment k's colour from second k * kSegmentSeconds on.
bool makeSegmentsCdg(const std::string& path);
// A quiet 440 Hz tone, stereo at 44.1 kHz: the karaoke song's sound.
std::vector<int16_t> tone(int seconds);
// The video's frame number in the window's picture: bar k (an eighth of the width) of the upper half is
// white when bit k is set. -1 when the picture is not the video (a bar neither white nor black, or a lower
// half that is not grey).
int frameShown(const RgbImage& image, const Rect& area);
// The CDG segment whose colour fills the middle of the window's left half; -1 when none does.
int segmentShown(const RgbImage& image, const Rect& area);

// What the video window showed of the video while its deck played: the first frame seen and when (in the
// deck's seconds played), and a frame seen over 1.2 s later (-1: none).
struct FramesSeen {
  int first = -1, later = -1;
  double firstAt = 0;
};
// Looks at area in the screenshots shoot takes until a first frame and a later one were seen, at most
// timeoutMs; secondsPlayed tells how long the deck has played.
FramesSeen watchVideoFrames(const std::function<RgbImage()>& shoot, const Rect& area,
                            const std::function<double()>& secondsPlayed, int timeoutMs);

// What the video window showed of the karaoke graphics: the segment seen (-1: none within the bound), when
// (the deck's seconds played), and whether a video frame showed in the same picture.
struct SegmentSeen {
  int segment = -1;
  double at = 0;
  bool videoToo = false;
};
// Looks at area until it shows the segment of the deck's position (within one segment of the seconds
// played) or timeoutMs passed; the last look. The graphics are decoded in order, packet after packet, a
// little ahead of the position; on a loaded machine the decoding falls seconds behind now and then and
// shows earlier segments until it has caught up.
SegmentSeen watchCdgSegment(const std::function<RgbImage()>& shoot, const Rect& area,
                            const std::function<double()>& secondsPlayed, int timeoutMs);

// Light text pixels on each of the next singers list's three lines in the video window at area (0.6, 0.4
// and 0.2 of its picture's height from the bottom). The picture fills the window down to the light bar of
// its full-screen button.
std::vector<int> singerLineLights(const RgbImage& image, const Rect& area);

}  // namespace orvel_e2e
