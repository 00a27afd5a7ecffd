#pragma once
// The devices of a JACK server, opened through the server's own client library: one client with a port per
// channel, connected in order to the ports of the device (the client whose name the device row carries,
// "system" for the server's own playback and capture ports). The system's sound layer lists these devices;
// its own JACK streams can neither be stopped nor closed once their server has gone away, so they are not
// used for playing.
//
// A server that goes away (quit, crashed) ends the stream: it is marked lost, the lost notice is given
// (on the server library's thread), and no procedure call follows. Closing a lost stream returns at once
// (its client is left to the process: the server's library cannot close it safely any more); a new stream
// reaches the server again once it is back.
//
// Threads: the procedure runs on the server's real-time process thread; it takes buffers of any length the
// server chooses (longer ones in pieces of kMaxPieceFrames). Opening, starting, stopping and closing are for
// one controlling thread (the main thread).

#include <memory>

#include "soundio/audio_backend.h"

// Opens the JACK device `row` (its name is the client whose ports it connects to); bufferFrames is ignored,
// the server sets the period. Null when the server cannot be reached or has no such ports; the reason is
// logged.
std::unique_ptr<ZRAudioBackendStream> openJackAudioStream(const TCAdevice& row, int bufferFrames,
                                                          ZRAudioStreamProc proc, void* client);

// Whether a JACK server this process talked to went away since the process started (the system's sound
// layer then cannot be ended: its own client of that server is dead).
bool jackServerWentAway();
// Records that it did (the server library's thread may call it).
void noteJackServerWentAway();
