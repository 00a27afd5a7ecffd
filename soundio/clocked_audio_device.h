#pragma once
// The null output and the file device: no hardware, one thread per open stream that calls the I/O procedure
// once per buffer period on absolute deadlines. The file device reads its input from a WAV file (PCM 16, 24,
// 32 bits or float) loaded at opening and writes its output to a 32-bit float WAV file, from its own thread
// after each procedure call (this device has no hardware deadline: the writing only delays its next period).
// The file's header is kept true as it grows, a write error (a full disk) stops the writing with a log line
// and leaves a file whose header covers exactly the frames it holds, and an output file left by an earlier
// opening is moved aside under a name with the time it was last written (logged), never replaced. A thread held back by more than eight buffer periods starts its clock afresh
// instead of racing to catch up; the buffers of the time it skipped count as lost (xruns()), as a sound
// card's would. Used through openAudioBackendStream.

#include "soundio/audio_backend.h"

std::unique_ptr<ZRAudioBackendStream> openClockedAudioStream(const TCAdevice& row, int bufferFrames,
                                                             ZRAudioStreamProc proc, void* client);
