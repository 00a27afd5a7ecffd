#pragma once
// The deck that leads the beat: the one the automix's beat displays measure against and that decks in
// always-in-sync mode follow. Only a deck that plays freely can lead: a deck held in a short loop, braking,
// scratched, playing backwards or about to end would drag every follower with it (a follower re-synced to
// a half-beat loop jumps back every half beat).
//
// Threads: the render thread (GUI tick) or the main thread; reads the players' published state and the
// mixer's crossfader, writes nothing.

class CSoundSource;

// Whether a deck plays its track freely enough for its beat to mean something: it holds a track, plays,
// is not scratched, is not braking and is not in a loop shorter than one beat.
bool deckPlaysFreely(CSoundSource* deck);

// The leading deck other than exclude (-1: none excluded). A deck qualifies when it plays freely, plays
// forward and has at least 1 s (44100 frames) left. First the qualifying deck (A before B) the crossfader
// lets be heard in full: thru, or side A with the crossfader below 64, or side B at 64 or more; then,
// looser, thru, or side A below 96, or side B above 32. When none qualifies: 1 when exclude is 0, else 0.
// Without a mixer: 0.
int getMasterDeckIndex(int exclude);
