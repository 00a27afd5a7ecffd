#pragma once
// The tempo and key controls of a deck: the pitch slider with its text and its reset (at once or gliding),
// key lock, key shift with its step size and the key text, tempo match and beat sync to the other deck,
// and pitch bend. The pitch slider (-range..range) holds the negated pitch in 1/100 %: position v plays at
// pitch -v. The key slider (-48..48) counts quarter semitones.
//
// Action form (value, param, deck, node); decks other than 0 and 1 do nothing (bend: -1 means both).
// Threads: the main thread or the render thread (MIDI, scripts, the GUI tick's glide); the players' setters
// store single values the audio thread takes up. The key-shift warning is shown through the installed
// dialogs, which post it to the main thread.

class ZRControlValue;
class ZRDrawNode;
enum class ZRControlSide : int;

// The pitch control of deck 0 or 1 (control_value.h): its value is the slider position. The engine applies
// every change made on another side and the pitch text shows it; the slider, through the installed
// controls, shows every change it did not make. The range starts as the default +-16 %.
ZRControlValue& deckPitchControl(int deck);
// A controller's move of the pitch (0..127 over the range) from learned MIDI or a script: a user's move,
// so a glide in progress stops where it is.
void moveDeckPitchAsController(int deck, int data, ZRControlSide from);
// The key shift control of deck 0 or 1: its value is the key slider position (-48..48 quarter semitones).
// The engine applies every change made on another side in the current step size and the key text shows
// it; the slider shows every change it did not make.
ZRControlValue& deckKeyControl(int deck);
// A controller's move (0..127) of a deck's pitch or key slider, from learned MIDI or a script, made on its
// control; false for any other action or deck (its node takes the move).
bool moveDeckControlAsController(int action, int deck, int data, ZRControlSide from);
// One step of the slow pitch reset (the GUI tick's, while the deck glides): 10 units toward 0, and in the
// band around 0 the reset itself.
void glideDeckPitchReset(int deck);

// The pitch slider's change: the control takes the position (from the slider when node is set, else from
// the program) and hands it to the engine and the pitch text: "-1.50%" for 150 (the percent sign unless
// the skin asks without).
void FDeck_Pitch(int value, int param, int deck, ZRDrawNode* node);
// The user moved the pitch slider: a glide in progress stops where it is.
void FDeck_Pitch_Track(int value, int param, int deck, ZRDrawNode* node);
// With "UseSlowPitchReset" and no glide running: starts the glide; otherwise the slider snaps to 0. Both
// end a pitch bend.
void FDeck_ResetPitch(int value, int param, int deck, ZRDrawNode* node);
// A deck's key lock (deck 0 or 1) lives in its control's switched state: the button (FDeck_KeyLock, its
// press), learned MIDI notes, the scripts' switch calls and the program switch it; each switch is stored
// as the deck's "KeyLockA"/"KeyLockB" setting, whose reaction locks the players and publishes the lock
// from the engine's side (publishDeckKeyLock); the button shows it, and the scripts' getValue("keyLock")
// and the controllers' "keyLock" LED read it.
ZRControlValue& deckKeyLockControl(int deck);
// The engine's side: the lock deck's players now have (a setting changed elsewhere, the stored lock at
// start-up), handed to every view; the reaction to the control's own store is not handed back.
void publishDeckKeyLock(int deck, bool on);
// The button's press switches the lock of deck (from the button's side when node is set, else the
// program's); deck -1 switches every deck's, and stores "KeyLockC"/"KeyLockD" too.
void FDeck_KeyLock(int value, int param, int deck, ZRDrawNode* node);
// The key shift in cents of a key slider position for the step setting "KeyStepperSemitone" (1 whole
// semitones, 2 half, 3 quarter).
int keyShiftCents(int position, int stepSetting);
// The key slider's change: the key control takes the position (from the slider when node is set, else from
// the program).
void FDeck_PitchKey(int value, int param, int deck, ZRDrawNode* node);
void FDeck_PitchKey_Track(int value, int param, int deck, ZRDrawNode* node);
// Moves the key control by param steps of the current step size, within its range.
void FDeck_PitchKey_StepAdjust(int value, int param, int deck, ZRDrawNode* node);
// The key text: shift in semitones with two decimals and the current key, e.g. "-1.50 (08m/Am)", "=
// (08m/Am)", or "=" for no shift and no key. out holds at least 64 bytes.
void formatKeyText(int cents, const char* keyName, char* out);
void UpdatePitchKeyLabel(int deck);
// Beat sync (tempo and phase) or tempo match of deck to target (two different player decks that exist);
// the deck publishes its new pitch into the control, which the slider and text follow (a slider at the
// end of its range stops there; the deck keeps the pitch the sync needs).
void syncDeckTo(int deck, int target, bool phaseToo);
void FDeck_Sync(int value, int param, int deck, ZRDrawNode* node);
void FDeck_SyncToA(int value, int param, int deck, ZRDrawNode* node);
void FDeck_SyncToB(int value, int param, int deck, ZRDrawNode* node);
void FDeck_Match(int value, int param, int deck, ZRDrawNode* node);
void FDeck_BendDown_Click(int value, int param, int deck, ZRDrawNode* node);
void FDeck_BendDown_UnClick(int value, int param, int deck, ZRDrawNode* node);
void FDeck_BendUp_Click(int value, int param, int deck, ZRDrawNode* node);
void FDeck_BendUp_UnClick(int value, int param, int deck, ZRDrawNode* node);
// Whether the key-shift warning was shown in this run (tests reset it).
bool keyShiftWarningShown();
void resetKeyShiftWarning();
