#pragma once
// JACK MIDI as a MIDI transport: a JACK client of the program ("Orvel MIDI") with one JACK MIDI port of its
// own per open input or output, connected to the other program's port. The sources are the other clients'
// MIDI output ports, the destinations their MIDI input ports; names are the ports' short names. JACK MIDI
// has no USB ids. What an output is given before the server's graph carries its new connection waits
// until it does, so that a message sent at once after opening is not lost.
//
// Threads: JACK's process thread moves the bytes between the ports and two lock-free rings per port (no
// allocation, lock or log there); it runs only while a port of ours is open, so that an idle program with
// no controller attached is not woken every period. A reader thread of the transport hands the bytes that
// arrived to the inputs' byte functions; it sleeps until woken while no input is open. Closing an input
// waits for the process thread and the reader to let go of it. Port changes of other clients are
// announced on JACK's notification thread, or on the reader thread for a change made while the client
// was switching its process thread on or off.

#include <memory>

#include "soundio/zr_midi_transport.h"

// A transport on the JACK server this process reaches (JACK_DEFAULT_SERVER); null when no server runs (the
// server is never started for it).
std::shared_ptr<ZRMidiTransport> openJackMidiTransport();
