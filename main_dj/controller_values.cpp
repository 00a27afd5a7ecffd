/*
 * Answers the controller scripts' requests for a named value. GetEngineValue compares the name
 * against a fixed chain of exact names and prefixes; the first match answers. It reads the deck
 * (deckOf bounds the index to 0..1), the installed controls, the control values and the settings,
 * and it sets type to say which out-parameter holds the answer. The artist and title texts can
 * pass through getScrollTextValue, whose scrollSlots keep an offset and a direction per deck and
 * kind between calls. All text cutting goes through characterStarts and copyOut, so UTF-8
 * characters are never split.
 */
#include "main_dj/controller_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_support.h"
#include "actions_dj/control_switches.h"
#include "actions_dj/control_value.h"
#include "actions_dj/effect_actions.h"
#include "actions_dj/mixer_actions.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/zr_engine_rate.h"
#include "database/zr_database_track.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_sampler_player.h"
#include "gui_nodes/zr_node_jog_wheel.h"
#include "main_dj/action_bindings.h"

namespace {

struct ScrollSlot {
  std::string text;  // the whole text (titles reach 4 KB; nothing is cut here)
  // The offset counts characters, not bytes. step is +1 or -1, the current scroll direction.
  int offset = 0;
  int step = 1;
};
// Indexed [deck][kind]: kind 0 is artist-title, 1 is artist, 2 is title.
ScrollSlot scrollSlots[2][3];

// Byte offsets of the UTF-8 characters of s, and its end.
std::vector<size_t> characterStarts(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); i++) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped. For "aé" (bytes 61 C3 A9) the starts are
    // {0, 1}, and 3 is added as the end, so the text counts 2 characters.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(s.size());
  return starts;
}

// Copies bytes [from, to) of s into out (size bytes), cut on a character boundary, terminated.
void copyOut(const std::string& s, size_t from, size_t to, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  // One byte is kept for the terminator. The loop below then backs n off while it would end inside
  // a character. For example, "aé" copied into 3 bytes first takes n = 2, but s[2] is a
  // continuation byte, so only "a" is copied.
  size_t n = std::min(to - from, static_cast<size_t>(size - 1));
  while (n > 0 && from + n < s.size() && (static_cast<unsigned char>(s[from + n]) & 0xC0) == 0x80) n--;
  std::memcpy(out, s.data() + from, n);
  out[n] = 0;
}

void copyText(const std::string& s, char* out, int size) {
  copyOut(s, 0, s.size(), out, size);
}

CSoundSource* deckOf(int deck) {
  // Any other deck index reads as no deck, so the answers are those of an empty deck.
  return deck == 0 || deck == 1 ? theEngine().decks[deck] : nullptr;
}

bool hasTrack(CSoundSource* d) {
  return d != nullptr && d->GetLength() > 0;
}

bool switched(int action, int deck) {
  return actionControls().getSwitched(action, deck);
}

int sliderPos(int action, int deck) {
  return actionControls().getPos(action, deck, 0);
}

double meterDb(int action, int deck) {
  return actionControls().getMeterDb(action, deck);
}

bool startsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A number 1..max after prefix, else 0.
int suffixNumber(const char* s, size_t prefixLength, int max) {
  const char* p = s + prefixLength;
  // The first digit must be 1..9, so a leading zero or an empty suffix gives 0.
  if (*p < '1' || *p > '9') return 0;
  char* end = nullptr;
  const long n = std::strtol(p, &end, 10);
  return *end == 0 && n >= 1 && n <= max ? static_cast<int>(n) : 0;
}

struct NodeRow {
  const char* name;
  int action;
};

const NodeRow kDeckSwitches[] = {{"analogIn", ACT_deck_analogin},  {"timecodeIn", ACT_deck_timecodein},
                                 {"brake", ACT_deck_brake},        {"reverse", ACT_deck_reverse},
                                 {"killLow", ACT_deck_kill_low},   {"killMid", ACT_deck_kill_mid},
                                 {"killHigh", ACT_deck_kill_high}, {"micKillLow", ACT_mic_kill_low},
                                 {"micKillMid", ACT_mic_kill_mid}, {"micKillHigh", ACT_mic_kill_high}};

// The script names of the effects, in the order of their actions' names.
const struct {
  const char* name;
  int button, dryWet, param1, param2;
} kEffects[] = {
#define ORVEL_FX(name, b) \
  { name, ACT_##b, ACT_##b##_drywet, ACT_##b##_param1, ACT_##b##_param2 }
    ORVEL_FX("fxPan", deck_fx_pan),           ORVEL_FX("fxFlanger", deck_fx_flanger),
    ORVEL_FX("fxPhaser", deck_fx_phaser),     ORVEL_FX("fxReverb", deck_fx_reverb),
    ORVEL_FX("fxEcho", deck_fx_echo),         ORVEL_FX("fxDelay", deck_fx_delay),
    ORVEL_FX("fxBeatwaw", deck_fx_beatwaw),   ORVEL_FX("fxCutoffLP", deck_fx_cutofflp),
    ORVEL_FX("fxCutoffHP", deck_fx_cutoffhp), ORVEL_FX("fxBitCrusher", deck_fx_bitcrusher),
    ORVEL_FX("fxTremolo", deck_fx_tremolo),
#undef ORVEL_FX
};

void artistTitle(CSoundSource* d, int kind, std::string& out) {
  out.clear();
  if (!hasTrack(d)) return;
  const TZRDatabaseTrack track = d->getCurrentTrack();
  const std::string artist = track.tags[kTagArtist].utf8(), title = track.tags[kTagTitle].utf8();
  if (kind == 1) out = artist;
  if (kind == 2) out = title;
  // With artist "A" and title "T" the result is "A - T". If either tag is empty, the other one is
  // used alone.
  if (kind == 0) out = artist.empty() ? title : title.empty() ? artist : artist + " - " + title;
}

}  // namespace

int getScrollTextValue(int deck, int kind, int length, const char* text, char* out, int outSize) {
  // A null text scrolls as an empty text.
  const std::string s = text != nullptr ? text : "";
  const std::vector<size_t> starts = characterStarts(s);
  const int characters = static_cast<int>(starts.size()) - 1;
  if (deck < 0 || deck > 1 || kind < 0 || kind > 2) {
    // Out-of-range deck or kind: the first length characters are written, with length clamped to
    // 0..characters, and no slot is touched.
    copyOut(s, 0, starts[std::clamp(length, 0, characters)], out, outSize);
    return 0;
  }
  ScrollSlot& slot = scrollSlots[deck][kind];
  // Any change of text restarts the scroll at offset 0 moving forward.
  if (slot.text != s) {
    slot.text = s;
    slot.offset = 0;
    slot.step = 1;
  }
  // A text that fits is written whole. The offset is returned unchanged, which is 0 for a new
  // text.
  if (length >= characters) {
    copyText(s, out, outSize);
    return slot.offset;
  }
  length = std::max(length, 0);
  // The offset is clamped again because length may differ from the previous call.
  slot.offset = std::clamp(slot.offset, 0, characters - length);
  copyOut(s, starts[slot.offset], starts[slot.offset + length], out, outSize);
  // Trace for "abcde" with length 3: "abc" (next 1), "bcd" (next 2, and 2+3 reaches 5 so step
  // becomes -1), "cde" (next 1), "bcd" (next 0, step becomes +1), "abc". The value returned is the
  // next offset, not the one just shown.
  slot.offset += slot.step;
  if (slot.offset + length >= characters) slot.step = -1;
  if (slot.offset < 1) slot.step = 1;
  return slot.offset;
}

void resetScrollTextValues() {
  for (auto& deck : scrollSlots)
    for (ScrollSlot& slot : deck) slot = ScrollSlot();
}

void GetEngineValue(const char* name, int deck, int& value, double& number, char* text, int textSize,
                    int& type, int scrollLength) {
  // type and text are cleared first, so an unknown name leaves type 0 and an empty text.
  type = 0;
  if (text != nullptr && textSize > 0) text[0] = 0;
  if (name == nullptr) return;
  CSoundSource* d = deckOf(deck);
  auto answerInt = [&](int v) {
    value = v;
    type = 1;
  };
  auto answerDouble = [&](double v) {
    number = v;
    type = 2;
  };
  const std::string n = name;

  if (n == "bpm") return answerDouble(d != nullptr ? d->GetCurrentBPM() : 0.0);
  if (n == "currentBpm") {
    if (d == nullptr) return answerDouble(0.0);
    const double bpm = d->GetCurrentBPM();
    // With timecoded vinyl the speed's magnitude scales the BPM. Otherwise the pitch value does:
    // for example, 500 gives bpm × 0.95.
    if (d->GetTimecodedVinylMode() != 0) return answerDouble(bpm * std::fabs(d->GetCurrentSpeed()));
    return answerDouble(bpm * (1.0 - controlValue(ACT_deck_pitch, deck)->value() / 10000.0));
  }
  if (n == "pitch") return answerInt(d != nullptr ? d->GetPitch() : 0);
  if (n == "timeElapsed")
    return answerDouble(hasTrack(d) ? d->GetCurrentPos() / static_cast<double>(kEngineFrameRate) : 0.0);
  if (n == "timeRemain") {
    return answerDouble(
        hasTrack(d) ? (d->GetLength() - d->GetCurrentPos()) / static_cast<double>(kEngineFrameRate) : 0.0);
  }
  if (n == "artist-title" || n == "artist" || n == "title") {
    const int kind = n == "artist-title" ? 0 : n == "artist" ? 1 : 2;
    std::string s;
    artistTitle(d, kind, s);
    // "artist" and "title" on an empty deck answer nothing (type 0), while "artist-title" answers
    // an empty text.
    if (kind != 0 && !hasTrack(d)) return;
    if (scrollLength > 0) {
      // Scrolling writes the visible window straight into text. Its return value is not used.
      getScrollTextValue(deck, kind, scrollLength, s.c_str(), text, textSize);
    } else {
      copyText(s, text, textSize);
    }
    type = 3;
    return;
  }
  if (n == "play") return answerInt(hasTrack(d) && d->IsPlaying() ? 1 : 0);
  if (n == "cue") {
    if (d == nullptr) return answerInt(0);
    const int cue = d->getCuePos(-1);
    // The cue must be at least frame 1 and within 441 frames of the position. Unlike the
    // notification row, this does not check playing and does not blink.
    return answerInt(cue >= 1 && std::abs(d->GetCurrentPos() - cue) <= 441 ? 1 : 0);
  }
  if (n == "keyLock") return answerInt(switchControlOn(ACT_deck_key_lock, deck));
  if (n == "monitor") return answerInt(switchControlOn(ACT_deck_monitor, deck));
  if (n == "pitchIs0")
    return answerInt(actionControls().hasControl(ACT_deck_pitch, deck) &&
                     controlValue(ACT_deck_pitch, deck)->value() == 0);
  if (n == "loopSize") return answerInt(d != nullptr ? d->GetLoopSizeIn64Divisions() : 0);
  if (n == "looping") return answerInt(d != nullptr && d->GetLoopInfo().active ? 1 : 0);
  if (n == "loopIn") return answerInt(d != nullptr && d->GetLoopInfo().inMarked ? 1 : 0);
  // Any "cuepos" name answers type 1. An unknown suffix, or no deck, answers 0.
  if (startsWith(name, "cuepos")) {
    value = 0;
    type = 1;
    if (d == nullptr) return;
    const char* suffix = name + 6;
    if (std::strcmp(suffix, "in") == 0) value = d->GetMixInCue();
    if (std::strcmp(suffix, "out") == 0) value = d->GetMixOutCue();
    // Numbered cues go up to 16 here.
    if (const int cue = suffixNumber(name, 6, 16)) value = d->getCuePos(cue - 1);
    return;
  }
  if (startsWith(name, "looppos")) {
    const int slot = suffixNumber(name, 7, 8);
    if (slot == 0) return;
    // Without a deck the answer is -1. The slot's start is passed on as read.
    return answerInt(d != nullptr ? d->GetLoopNoStart(slot - 1) : -1);
  }
  if (startsWith(name, "cuecolor")) {
    const int cue = suffixNumber(name, 8, 16);
    if (cue == 0) return;
    // Zeroed, so an empty deck answers an empty colour text.
    char colour[8] = {0};
    if (d != nullptr) d->getCueColor(cue - 1, colour);
    copyText(colour, text, textSize);
    type = 3;
    return;
  }
  // No beat clock reaches the scripts: the name is known and always answers 0.
  if (n == "onbeat") return answerInt(0);
  // A "vumeter" name not listed below falls through the remaining tests and ends with type 0.
  if (startsWith(name, "vumeter")) {
    if (n == "vumeterDeck") return answerDouble(meterDb(ACT_vm_deck, deck));
    if (n == "vumeterDeckL") return answerDouble(meterDb(ACT_vm_deckl, deck));
    if (n == "vumeterDeckR") return answerDouble(meterDb(ACT_vm_deckr, deck));
    if (n == "vumeterMic") return answerDouble(meterDb(ACT_vm_microphone, -1));
    if (n == "vumeterMasterL") return answerDouble(meterDb(ACT_vm_masterl, -1));
    if (n == "vumeterMasterR") return answerDouble(meterDb(ACT_vm_masterr, -1));
  }
  for (const NodeRow& row : kDeckSwitches) {
    if (n == row.name) return answerInt(switched(row.action, deck));
  }
  if (startsWith(name, "fx")) {
    for (const auto& fx : kEffects) {
      // The plain effect name answers its button switch. The DryWet, Param1 and Param2 suffixes
      // answer the raw slider positions.
      if (n == fx.name) return answerInt(switched(fx.button, deck));
      const std::string base = fx.name;
      if (n == base + "DryWet") return answerInt(sliderPos(fx.dryWet, deck));
      if (n == base + "Param1") return answerInt(sliderPos(fx.param1, deck));
      if (n == base + "Param2") return answerInt(sliderPos(fx.param2, deck));
    }
    // The two effect slots of the deck: which effect each shows, and that effect's sliders as a
    // controller's 0..127.
    for (int unit = 0; unit < 2; unit++) {
      const std::string slot = unit == 0 ? "fx1" : "fx2";
      // The slot's own name answers the index of the effect it currently shows.
      const int row = currentFxRow(unit, deck);
      if (n == slot) return answerInt(row);
      int ZRInternalFx::*slider = nullptr;
      if (n == slot + "DryWet") slider = &ZRInternalFx::dryWet;
      if (n == slot + "Param1") slider = &ZRInternalFx::param1;
      if (n == slot + "Param2") slider = &ZRInternalFx::param2;
      if (slider == nullptr) continue;
      // An index outside the internal effect table answers 0 for every slider.
      if (row < 0 || row >= kInternalFxCount) return answerInt(0);
      // The slider position is scaled from 0..1000 to 0..127 and rounded. For example, 500 gives
      // 63.5, which rounds to 64.
      return answerInt(
          static_cast<int>(std::lround(sliderPos(internalFx[row].*slider, deck) * 127.0 / 1000.0)));
    }
  }
  if (n == "onAir") return answerInt(switched(ACT_onair, deck));
  if (n == "talkOver") return answerInt(switched(ACT_talkover, deck));
  if (n == "autoDj") return answerInt(switched(ACT_autodj, -1));
  if (n == "random") return answerInt(switched(ACT_random, -1));
  if (n == "lbMode") {
    if (actionControls().hasFocus(ACT_sidelist, -1)) return answerInt(2);
    if (actionControls().hasFocus(ACT_browser, -1)) return answerInt(1);
    return answerInt(0);
  }
  if (startsWith(name, "sampler")) {
    // Exactly one digit 1..8 at index 7, followed by "loaded" or "playing". "sampler9loaded" and
    // "sampler10playing" fall through.
    const int slot = name[7] >= '1' && name[7] <= '8' ? name[7] - '1' : -1;
    const char* what = name + 8;
    if (slot >= 0 && (std::strcmp(what, "loaded") == 0 || std::strcmp(what, "playing") == 0)) {
      ZRSamplerPlayer* sampler = ZRSamplerPlayer::samplers[slot].load();
      if (std::strcmp(what, "loaded") == 0) return answerInt(sampler != nullptr && sampler->IsOpen());
      return answerInt(sampler != nullptr && sampler->GetPlaying() != 0);
    }
  }
  if (n == "crossfader") return answerInt(crossfaderControl().value());
  if (n == "monitorGain") return answerInt(monitorGainControl().value());
  // The crossfaders are global: a deck asks for controls that do not exist.
  if (n == "cfAudio") return answerInt(deck == -1 ? crossfaderControl().value() : 0);
  if (n == "cfVideo") return answerInt(deck == -1 ? videoCrossfaderControl().value() : 0);
  if (n == "pitchRange") return answerInt(settingInt(settings::PitchRange));
  if (n == "jogWheelAngle") {
    const ZRControlValue* wheel = controlValue(ACT_deck_wheel, deck);
    // The wheel's value is turned into seconds at kEngineFrameRate and then into platter degrees
    // at kDeckWheelRpm. A deck without a wheel control answers 0.0.
    return answerDouble(wheel == nullptr
                            ? 0.0
                            : ZRNodeJogWheel::platterDegrees(
                                  wheel->value() / static_cast<double>(kEngineFrameRate), kDeckWheelRpm));
  }
}
