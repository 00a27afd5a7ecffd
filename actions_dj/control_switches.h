#pragma once
// The switches whose state lives in their control object (control_value.h), whatever action they belong
// to: a deck's monitor (mixer_actions.h) and a deck's key lock (deck_tempo.h). The sides that switch any
// control by its action (learned MIDI notes, the scripts' switch calls) and those that read its state (the
// scripts' getValue, the controllers' LEDs) reach them here; every other switch lives in its button.
//
// Threads: as control_value.h (the main thread or the render thread).

class ZRControlValue;
enum class ZRControlSide : int;

// The control of such a switch; null for any other action and deck.
ZRControlValue* switchControl(int action, int deck);
// Switches such a switch from that side; false (nothing done) for any other action and deck.
bool setSwitchControl(int action, int deck, bool on, ZRControlSide from);
// The switched state of such a switch (false for any other action and deck).
bool switchControlOn(int action, int deck);
