#pragma once
// The GUI tick: once per skin frame the render thread calls updatingGUICallback with the seconds since the
// previous frame, and the tick reads the decks, mixer, players and meters and publishes what it finds:
// into the controls' values (control_value.h) as the engine's side where a control has one (the level
// meters and the jog wheels among them), else through the installed controls or, for displays those do
// not cover (markers, the spinner), the engine nodes' own setters (never running their actions, except where
// a sampler recording reaches its limit). A deck's slow pitch reset steps its pitch control here. It also
// runs the dispatcher's "GUI" queue and the MIDI queue, the controller notification poll, and spreads slower
// work over a counter of ten ticks.
//
// Installed by the engine creation as the main window's GUI tick callback, as the last step of start-up;
// until then the render thread draws without ticking.
//
// Threads: render thread only, under no lock of its own (the node manager's tree lock is taken only for
// drawing, after the tick). What must run on the main thread (dialogs, a skin change) is posted there
// (main_thread_messages.h).

#include "actions_dj/automix_actions.h"

class ZRNodeManager;

// The tick (render thread). Without a node manager (no main window) it runs the queues only.
void updatingGUICallback(float dt);
// The tick over a given node manager (null: the queues only); the main window's tick is this over its own.
void runGuiTick(ZRNodeManager* manager, float dt);

// The hold-to-clear timers of the cue and loop buttons (actions_dj/deck_cues.h) advance on the tick.
// Puts every timer of the tick back to its start (engine creation, tests).
void resetGuiTickState();
