#pragma once
// Moving a deck's audio by hand: the jog wheel (a turn's angle arrives as frames to move), the waveform
// display dragged with the pointer (the slot's own x or y, never the global pointer, which not every
// display server gives), the jog wheel's scratch mode, and the "scratch" thread's step that brings a
// released platter to rest.
//
// Action form (value, param, deck, node) and pointer form (value, x, y, button, param, deck, node); decks
// other than 0 and 1 do nothing.
// Threads: the actions on the main thread or the render thread; scratch_thread_function on the "scratch"
// worker every 25 ms while a deck scratches. The players' scratch fields are single values shared with
// the audio thread.

class ZRDrawNode;
class ZRThread;

void FDeck_JogWheel_Scratch_Mode(int value, int param, int deck, ZRDrawNode* node);
void FDeck_Scratch_Begin_Wheel(int value, int param, int deck, ZRDrawNode* node);
void FDeck_Scratch_End_Wheel(int value, int param, int deck, ZRDrawNode* node);
void FDeck_Scratch_Move_Wheel(int value, int x, int y, int button, int param, int deck, ZRDrawNode* node);
// value: the display is vertical (the y coordinate scratches, else x).
void FDeck_Scratch_Begin(int value, int x, int y, int button, int param, int deck, ZRDrawNode* node);
void FDeck_Scratch_Move(int value, int x, int y, int button, int param, int deck, ZRDrawNode* node);
void FDeck_Scratch_End(int value, int param, int deck, ZRDrawNode* node);
// The waveform display's MIDI slot: value frames of a relative scratch, as a turn of the jog wheel moves
// one (nothing while no such scratch is on).
void FDeck_MIDI_Scratch(int value, int x, int y, int button, int param, int deck, ZRDrawNode* node);
// One step of both decks' scratch inertia; always true (the thread keeps running).
bool scratch_thread_function(void* unused);
// No deck scratches: the "scratch" thread has nothing to do and rests (woken when a scratch begins).
bool scratch_thread_may_rest();
// Starts the "scratch" thread (scratch_thread_function every 25 ms at a raised priority while a deck
// scratches, at rest otherwise) and connects the decks' scratch-begun hook to its wake-up, which a resting
// thread needs to see a scratch at all. stopScratchThread disconnects the hook, then stops and deletes the
// thread; call it once nothing can begin a scratch any more (controllers and the render thread stopped).
// Main thread, once each.
ZRThread* startScratchThread();
void stopScratchThread(ZRThread* thread);
