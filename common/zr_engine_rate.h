#pragma once
// The engine's frame rate. Decks, players, the sampler, effects, the mixer, recordings and every position,
// length and loop the application keeps count frames at this rate; decoders are asked for it, and a sound
// device that refuses it is converted to it at the sound output. A file's own rate is the file's business.
//
// Threads: a constant; any thread.

inline constexpr int kEngineFrameRate = 44100;
