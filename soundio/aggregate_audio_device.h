#pragma once
// An aggregate of two sound devices as one stream: the first device's channels, then the second's (a DJ's
// master on one card and headphones on another). The first device's thread runs the I/O procedure for
// both; what belongs to the second device crosses to and from its own thread through clock bridges
// (clock_bridge.h), which convert between the two devices' rates and steer out their clocks' drift. So the
// second device's output lags the first's by the bridge's level (a few buffers), and its input arrives as
// late.
//
// The aggregate is lost when either device goes away. Used through openAudioBackendStream on the table's
// aggregate row (audio_device_table.h).
//
// Threads: the procedure runs on the first device's thread; the second device's thread only moves audio
// through the bridges. Neither allocates or blocks. Starting and stopping are for one controlling thread.

#include <memory>

#include "soundio/audio_backend.h"

std::unique_ptr<ZRAudioBackendStream> openAggregateAudioStream(const TCAdevice& first,
                                                               const TCAdevice& second, int bufferFrames,
                                                               ZRAudioStreamProc proc, void* client);
