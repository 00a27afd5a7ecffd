#pragma once
// The mixer's controls: per-deck EQ with kills, gain, fader, headphone cue and crossfader side; the
// cut-off filter knob; the microphone's EQ, kills and gain; master volume, gain, balance and channel mode
// (with the karaoke modes); headphone volume, gain, cue/program mix and split; the crossfader with its
// curve, its audio and video sliders and their lock; talk-over, on-air, the limiter and the random pick.
// Each turns a control value into a mixer setting with a fixed curve and shows the result as text.
//
// Action form (value, param, deck, node); deck is bounded (anything but 0 or 1 does nothing for the
// per-deck actions). An action does nothing when the mixer or the addressed channel does not exist.
// Threads: the main thread or the render thread (MIDI, scripts, the automix moving the crossfader); the
// mixer setters store single values the audio thread takes up at its next buffer.

class ZRControlValue;
class ZRDrawNode;
enum class ZRControlSide : int;

// Band gains of the deck EQ knob (-120..120): v / 20 dB above 0 (up to +6), -0.0025 x v x v below (down to
// -36); and the position whose gain is dB (the inverse, rounded).
float deckEqCurve(int value);
int deckEqPositionForGain(float dB);
// The microphone EQ knob: v / 10 dB above 0, 3 x v / 10 below.
float micEqCurve(int value);
// The cut-off knob (-64..0) as the filter effect's dry/wet: (max(v, -63) + 64) / 127.
float cutoffDryWet(int value);
// A gain as text: "- oo" at -38 dB or lower, "%d.%d dB" below 10 dB in magnitude, "%d dB" above, with a
// "-" below -0.01 dB. out holds at least 16 bytes.
void dB_to_char(float dB, char* out);

// The crossfader lock of the audio and video crossfaders (initially on).
extern int cfg_crossfaders_locked;

// The crossfader's control (actions_dj/control_value.h), over its row's range: the slider (FCrossFader,
// its change slot), learned MIDI, the scripts' setCrossfader and the program write it; the mixer (with the
// audio crossfader and, while locked, the video crossfaders) and the slider show it; the scripts' getValue
// reads it. Its views are connected on the first call.
ZRControlValue& crossfaderControl();
// The video crossfader (the sliders cf_video and cf_video_alt, which show one position, 0..127 with deck A's
// picture at 0) lives in its control: the sliders (FCFVideoTrack) while unlocked, learned MIDI and the
// scripts' setCFVideo while unlocked, the program, and the crossfader while locked write it; the video
// output and both sliders show it; the scripts' getValue("cfVideo") reads it. Its views are connected on
// the first call; it starts where the binding puts its sliders.
ZRControlValue& videoCrossfaderControl();
// A deck's EQ knobs (deck_eq_low, deck_eq_mid, deck_eq_high of deck 0 or 1) live in their controls, over
// their rows' range: the knob (FDeck_EqLow/Mid/High, its change slot), learned MIDI, the scripts'
// setDeckEqLow/Mid/High and the program (a load's reset and remembered EQ) write them; the deck's mixer
// band with its value text and the knob show them. deckEqControl wants such an action and deck.
bool isDeckEqKnob(int action, int deck);
ZRControlValue& deckEqControl(int action, int deck);
// The program's setting of such a knob, bounded by its range (nothing for any other action).
void setDeckEq(int action, int deck, int position);
// A controller's 0..127 on a mixer control that lives in its control object (the crossfader, a deck's EQ
// knob, the headphone volume and gain, the audio and video crossfaders), set from that side as a user's
// move of its slider would; false for any other action.
bool moveMixerControlAsController(int action, int deck, int data, ZRControlSide from);

// A deck's monitor switch (0 or 1) lives in its control: the button (FDeck_Monitor, its press), learned
// MIDI notes, the scripts' switch calls and the program switch it; the mixer's headphone cue of the deck
// and the button show it; the scripts' getValue("monitor") and the controllers' "monitor" LED read it
// (control_switches.h). deck is 0 or 1.
ZRControlValue& deckMonitorControl(int deck);

// The headphone volume (monitor_volume) and gain (the knobs monitor_gain and monitor_gain2, which show one
// gain) live in their controls, over their rows' ranges: the slider and knobs (FVolumeMonitor,
// FGainMonitor), learned MIDI, the scripts' setMonitorVolume and setMonitorGain and the program write them;
// the mixer (with the gain's value text) and the slider or both knobs show them; the scripts'
// getValue("monitorGain") reads the gain.
ZRControlValue& monitorVolumeControl();
ZRControlValue& monitorGainControl();

void FDeck_EqLow(int value, int param, int deck, ZRDrawNode* node);
void FDeck_EqMid(int value, int param, int deck, ZRDrawNode* node);
void FDeck_EqHigh(int value, int param, int deck, ZRDrawNode* node);
void FDeck_KillLow(int value, int param, int deck, ZRDrawNode* node);
void FDeck_KillMid(int value, int param, int deck, ZRDrawNode* node);
void FDeck_KillHigh(int value, int param, int deck, ZRDrawNode* node);
void FGainDeck(int value, int param, int deck, ZRDrawNode* node);
void FFaderDeck(int value, int param, int deck, ZRDrawNode* node);
void FDeck_Cutoff(int value, int param, int deck, ZRDrawNode* node);
void FDeck_Monitor(int value, int param, int deck, ZRDrawNode* node);
void FDeck_CFAssignToLeft(int value, int param, int deck, ZRDrawNode* node);
void FDeck_CFAssignToThru(int value, int param, int deck, ZRDrawNode* node);
void FDeck_CFAssignToRight(int value, int param, int deck, ZRDrawNode* node);
void FMic_EqLow(int value, int param, int deck, ZRDrawNode* node);
void FMic_EqMid(int value, int param, int deck, ZRDrawNode* node);
void FMic_EqHigh(int value, int param, int deck, ZRDrawNode* node);
void FMic_KillLow(int value, int param, int deck, ZRDrawNode* node);
void FMic_KillMid(int value, int param, int deck, ZRDrawNode* node);
void FMic_KillHigh(int value, int param, int deck, ZRDrawNode* node);
void FGainMic(int value, int param, int deck, ZRDrawNode* node);
void FMasterBalance(int value, int param, int deck, ZRDrawNode* node);
void FMasterMode(int value, int param, int deck, ZRDrawNode* node);
void FMasterKaraokeMode(int value, int param, int deck, ZRDrawNode* node);
void updateMixerModeTexts();
void FVolumeMaster(int value, int param, int deck, ZRDrawNode* node);
void FVolumeMonitor(int value, int param, int deck, ZRDrawNode* node);
void FVolumeMicrophone(int value, int param, int deck, ZRDrawNode* node);
void FVolumeFillerPlayer(int value, int param, int deck, ZRDrawNode* node);
void FGainMaster(int value, int param, int deck, ZRDrawNode* node);
// param 0: the knob monitor_gain, 1: monitor_gain2 (the other follows at once when node is set).
void FGainMonitor(int value, int param, int deck, ZRDrawNode* node);
void FCFCurve(int value, int param, int deck, ZRDrawNode* node);
void FCrossFader(int value, int param, int deck, ZRDrawNode* node);
void FCFAudioTrack(int value, int param, int deck, ZRDrawNode* node);
void FCFVideoTrack(int value, int param, int deck, ZRDrawNode* node);
void FLockCrossfaders(int value, int param, int deck, ZRDrawNode* node);
void FCuePgmMixFader(int value, int param, int deck, ZRDrawNode* node);
void FPhonesSplitClick(int value, int param, int deck, ZRDrawNode* node);
void FTalkOver(int value, int param, int deck, ZRDrawNode* node);
void FOnAir(int value, int param, int deck, ZRDrawNode* node);
void FAudioMasterLimiter(int value, int param, int deck, ZRDrawNode* node);
void FRandom(int value, int param, int deck, ZRDrawNode* node);
