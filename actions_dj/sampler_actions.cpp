/*
 * Drives the sampler slots: their buttons, sliders and dropdowns, and loading a slot from a file,
 * a library track, a bank, a recording or a deck's loop, then saving the slots back to a bank.
 * Every load goes through samplerLoadAudioAndSetDetails, which closes the slot, opens the new
 * audio and notes its source in origin. It then sets each control of the slot and calls that
 * control's change action so that the player follows. The volume and pitch actions keep their last
 * values in volumeOf and pitchOf, and SaveSamplerBanks combines these with origin and the player's
 * state.
 */
#include "actions_dj/sampler_actions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "actions_dj/sampler_bank.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_sampler_player.h"

// -1 while no slot is loading.
int loadingSamplerNo = -1;
// An empty folder makes recordingPath return a bare file name.
ZRString samplerRecordingFolder;

namespace {

// The cue fader level used while a slot is monitored.
constexpr int kMonitorLevel = 110;
constexpr int kVolumeMax = 127;
// The pitch slider limit in hundredths of a percent, so 5000 is 50 % either way.
constexpr int kPitchRange = 5000;
// Beats per dropdown item; item 0 stands for no beats and leaves the player's beats unchanged.
constexpr int kBeatsItems[] = {0, 1, 2, 4, 8, 16, 32, 64};
constexpr int kModeToggle = 0, kModeRestart = 1, kModeHold = 2;

// What each slot was last loaded from, kept for the bank: a file whose load failed is written back as it
// was read. A slot loaded from memory has no line.
std::mutex originLock;
// Guarded by originLock; SaveSamplerBanks starts each slot's entry from a copy of it.
std::array<ZRSamplerBankSample, kSamplerSlots> origin;

// The volume and pitch slider positions as the change actions last took them (the bank stores them).
std::atomic<int> volumeOf[kSamplerSlots] = {kVolumeMax, kVolumeMax, kVolumeMax, kVolumeMax,
                                            kVolumeMax, kVolumeMax, kVolumeMax, kVolumeMax};
std::atomic<int> pitchOf[kSamplerSlots] = {};

bool isSlot(int slot) {
  return slot >= 0 && slot < kSamplerSlots;
}

ZRActionControls& controls() {
  return actionControls();
}

// The slot's tempo at its speed, as the beats text shows it.
void showTempo(int slot, ZRSamplerPlayer* player) {
  // 120 BPM at speed 1.05 shows 126, and a slot with no tempo rounds below 1 and shows '---'.
  const long bpm = lrintf(player->GetCurrentBPM() * static_cast<float>(player->GetSpeed()));
  ZRString text("---");
  if (bpm >= 1) text = ZRString::format("%ld", bpm);
  controls().setCaption(ACT_sampler1_bpm_val + slot, -1, text);
}

// After a start: the pitch slider shows the speed the slot plays at (auto sync may have changed it).
void showSpeed(int slot, ZRSamplerPlayer* player) {
  // Speed 1.0 gives position 0 and speed 1.05 gives -500, matching the pitch action's speed = 1 -
  // value/10000. The slider gets the raw position and the change action a clamped one.
  const int position = 10000 - static_cast<int>(std::lround(player->GetSpeed() * 10000.0));
  controls().setPos(ACT_sampler1_pitch + slot, -1, position, false);
  OnSliderChange_SamplerPitch(std::clamp(position, -kPitchRange, kPitchRange), slot, -1, nullptr);
}

void play(int slot, ZRSamplerPlayer* player) {
  // Starts from the current position; only rewindAndPlay goes back to 0.
  player->SetPlaying(1);
  showSpeed(slot, player);
}

void rewindAndPlay(int slot, ZRSamplerPlayer* player) {
  player->SetCurrentPos(0);
  play(slot, player);
}

void loadFromFile(int slot, const ZRString& path) {
  // Loads at full volume and centre pitch, with beats 0 and no sync or loop; beats 0 selects item
  // 0, which keeps the player's beats.
  samplerLoadAudioAndSetDetails(slot, path, nullptr, 0, kVolumeMax, 0, 0, false, false);
}

ZRString recordingPath(int slot) {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  // Names take the form 'sample-<stamp>-<slot>.aif' with the zero-based slot, while the log shows
  // slot + 1.
  strftime(stamp, sizeof stamp, "%b%d-%H%M%S", &local);
  ZRString path = samplerRecordingFolder;
  if (!path.empty()) path.appendSeparatorIfNeeded();
  return path + ZRString::format("sample-%s-%d.aif", stamp, slot);
}

void startRecording(int slot, ZRSamplerPlayer* player) {
  // Playback stops before recording begins, and a refused start turns the rec switch back off.
  player->SetPlaying(0);
  const ZRString path = recordingPath(slot);
  if (!player->startStopRecordingFromAudioRecCallback(true, path)) {
    ZRLOG("error: the sampler slot %d cannot record into '%s'", slot + 1, path);
    controls().setSwitched(ACT_sampler1_rec + slot, -1, false, false);
  }
}

}  // namespace

ZRSamplerPlayer* samplerAt(int slot) {
  // nullptr for a slot outside 0..kSamplerSlots-1, or when the engine's entry is null.
  return isSlot(slot) ? theEngine().Sampler[slot] : nullptr;
}

int samplerChannelIndex(int slot) {
  // Counts 2, then 1 for each of the filler and preview channels that exist (index >= 0), then the
  // slot. So slot 0 is channel 4 when both exist and channel 2 when neither does.
  return (theEngine().fillerPlayerChIndex >= 0 ? 1 : 0) + (theEngine().previewPlayerChIndex >= 0 ? 1 : 0) +
         slot + 2;
}

int samplerBeatsItem(int beats) {
  // Beats missing from the table, 0 included, give item 0, and 64 gives item 7.
  for (int item = 1; item < 8; ++item) {
    if (kBeatsItems[item] == beats) return item;
  }
  return 0;
}

int samplerItemBeats(int item) {
  // Items outside 1..7 give 0, which the beats dropdown's action ignores.
  return item >= 1 && item < 8 ? kBeatsItems[item] : 0;
}

ZRString samplerPitchText(int value) {
  // value is in hundredths of a percent and is shown with its sign inverted, since a negative
  // position plays faster: -250 shows '2.50 %' and 250 shows '-2.50 %'.
  if (value == 0) return ZRString("0 %");
  const int whole = std::abs(value / 100);
  const int fraction = std::abs(value) % 100;
  return ZRString::format(value < 0 ? "%d.%02d %%" : "-%d.%02d %%", whole, fraction);
}

float samplerFilterFrequency(int value, bool* lowPass) {
  *lowPass = value <= 0;
  if (value == 0) return -1.0f;
  return std::pow(1.106f, static_cast<float>(value < 0 ? value + 99 : value + 34));
}

ZRSamplerLoopPlan samplerLoopPlan(int loopFrames, int sixtyfourths) {
  ZRSamplerLoopPlan plan;
  // A loop of 0 frames or less keeps the plan's defaults.
  if (loopFrames <= 0) return plan;
  plan.repeats = 1;
  // Loops of a beat or more keep 1 repeat and count whole beats (128 gives 2). Shorter loops
  // repeat to fill a beat (16 gives 4 repeats, and 24 rounds down to 2). A value of 0 or less
  // keeps 1 repeat and the default beats.
  if (sixtyfourths >= 64) {
    plan.beats = sixtyfourths / 64;
  } else if (sixtyfourths > 0) {
    plan.repeats = 64 / sixtyfourths;
    plan.beats = 1;
  }
  plan.frames = loopFrames * plan.repeats;
  return plan;
}

void samplerLoadAudioAndSetDetails(int slot, const ZRString& path, const float* buffer, int frames,
                                   int volume, int pitch, int beats, bool autoSync, bool loop) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  // No return follows before the reset at the end, so the mark always clears.
  loadingSamplerNo = slot;
  player->SetPlaying(0);
  // A recording into the slot ends here, file finished: left running, its rec switch (switched off below)
  // would later stop it and load the recording over the sample loaded now.
  if (player->isRecording()) {
    ZRLOG("sampler %d: loading a sample ends its recording into '%s'", slot + 1,
          player->getRecordingFilename());
    player->startStopRecordingFromAudioRecCallback(false, ZRString());
  }
  player->Close();
  ZRString caption;
  if (buffer != nullptr) {
    // A buffer is captioned 'loop', a file by its name, and a failed open 'error'.
    caption = player->Open(buffer, frames) ? ZRString("loop") : ZRString("error");
  } else {
    caption = player->Open(path) ? path.getName() : ZRString("error");
  }
  {
    std::lock_guard guard(originLock);
    ZRSamplerBankSample& o = origin[slot];
    // Reset on every load and filled only for a file, with the requested values even when Open
    // failed.
    o = ZRSamplerBankSample();
    if (buffer == nullptr) {
      o.slot = slot;
      o.file = path;
      o.beats = beats;
      o.pitch = pitch;
      o.volume = volume;
      o.autoSync = autoSync;
      o.loop = loop;
    }
  }
  ZRActionControls& c = controls();
  c.setCaption(ACT_sampler1_name + slot, -1, caption);
  // Beats go through the dropdown and its action, and beats outside the table keep the player's.
  const int item = samplerBeatsItem(beats);
  c.selectItem(ACT_dropdown_sampler1_beats + slot, -1, item, false);
  OnDropdownChange_SamplerBeats(item, slot, -1, nullptr);
  c.setPos(ACT_sampler1_pos + slot, -1, 0, false);
  // The sliders' change actions run when the skin's sliders move; they run here as well so that the slot
  // follows without a skin (the settings they make are the same).
  const int v = std::clamp(volume, 0, kVolumeMax), p = std::clamp(pitch, -kPitchRange, kPitchRange);
  c.setPos(ACT_sampler1_vol + slot, -1, v, false);
  OnSliderChange_SamplerVolume(v, slot, -1, nullptr);
  c.setPos(ACT_sampler1_pitch + slot, -1, p, false);
  OnSliderChange_SamplerPitch(p, slot, -1, nullptr);
  // Off, since any recording was ended above.
  c.setSwitched(ACT_sampler1_rec + slot, -1, false, false);
  c.setSwitched(ACT_sampler1_loop + slot, -1, loop, false);
  OnButtonPress_SamplerLoop(loop ? 1 : 0, slot, -1, nullptr);
  c.setSwitched(ACT_sampler1_sync + slot, -1, autoSync, false);
  OnButtonPress_SamplerSync(autoSync ? 1 : 0, slot, -1, nullptr);
  // The position display gets the buffer, two floats per frame, only for an opened buffer; a file
  // load or a failed open clears it.
  if (buffer != nullptr && player->IsOpen()) {
    c.setData(ACT_sampler1_pos + slot, -1, buffer, frames * 2, 1.0f);
  } else {
    c.setData(ACT_sampler1_pos + slot, -1, nullptr, 0, 1.0f);
  }
  loadingSamplerNo = -1;
}

bool LoadSamplerBanks(const ZRString& path, const ZRString& prefix) {
  std::vector<ZRSamplerBankSample> samples;
  // Fails only when the bank cannot be read; a sample that fails to open shows 'error' without
  // failing the bank.
  if (!readSamplerBank(path, prefix, samples)) return false;
  for (const ZRSamplerBankSample& s : samples) {
    samplerLoadAudioAndSetDetails(s.slot, s.file, nullptr, 0, s.volume, s.pitch, s.beats, s.autoSync, s.loop);
  }
  return true;
}

bool SaveSamplerBanks(const ZRString& path) {
  std::vector<ZRSamplerBankSample> samples;
  for (int slot = 0; slot < kSamplerSlots; ++slot) {
    ZRSamplerPlayer* player = samplerAt(slot);
    if (player == nullptr) continue;
    ZRSamplerBankSample s;
    {
      std::lock_guard guard(originLock);
      s = origin[slot];
    }
    // An open slot saves the player's file, beats, sync and loop along with the last slider
    // values. A closed slot is saved from origin as it was read.
    if (player->IsOpen()) {
      const ZRString file = player->GetFileName();
      // An open player with no file name is left out.
      if (file.empty()) continue;
      s.slot = slot;
      s.file = file;
      s.beats = player->GetTotalBeats();
      s.autoSync = player->GetAutoSync() != 0;
      s.loop = player->GetLooping() != 0;
      s.pitch = pitchOf[slot].load();
      s.volume = volumeOf[slot].load();
    }
    // The slot check leaves out entries that origin never filled for this slot.
    if (s.slot == slot && !s.file.empty()) samples.push_back(s);
  }
  return writeSamplerBank(path, samples);
}

bool samplerLoadDroppedFile(int slot, const ZRString& path) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr || path.empty()) return false;
  // A recording slot refuses the drop instead of ending the recording as a load would.
  if (player->isRecording()) {
    ZRLOG("sampler %d is recording: the dropped file is not loaded", slot + 1);
    return false;
  }
  loadFromFile(slot, path);
  // Reports whether the player is open after the load.
  return player->IsOpen();
}

bool samplerLoadTrackId(int slot, int trackId) {
  TZRDatabaseTrack record;
  ZRDatabase* library = ZRDatabase::getInstance();
  // A missing library or an unknown track returns false.
  if (library == nullptr || !library->getTrackIdData(trackId, &record)) return false;
  return samplerLoadDroppedFile(slot, record.tags[kTagFileName]);
}

void OnButtonPress_SamplerPlayNew(int, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  const int mode = settingInt(settings::SamplerMode);
  // Hold plays from where it stands while pressed, and Restart starts from 0. Any other mode stops
  // and rewinds a playing slot or starts a stopped one.
  if (mode == kModeHold) {
    play(slot, player);
  } else if (mode == kModeRestart) {
    rewindAndPlay(slot, player);
  } else if (player->GetPlaying() != 0) {
    player->SetPlaying(0);
    player->SetCurrentPos(0);
  } else {
    play(slot, player);
  }
}

void OnButtonRelease_SamplerPlayNew(int, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  if (settingInt(settings::SamplerMode) == kModeHold) {
    player->SetPlaying(0);
    player->SetCurrentPos(0);
  }
  // In any mode, releasing on an empty slot opens the load box.
  if (!player->IsOpen()) OnButtonPress_SamplerLoad(0, slot, -1, nullptr);
}

void OnButtonRightPress_SamplerPlayNew(int value, int slot, int deck, ZRDrawNode* node) {
  OnButtonPress_SamplerStop(value, slot, deck, node);
}

void OnButtonRightRelease_SamplerPlayNew(int, int, int, ZRDrawNode*) {}

void OnSliderTrack_SamplerPos(int, int, int, ZRDrawNode*) {}

void OnButtonPress_SamplerPlay(int, int slot, int, ZRDrawNode*) {
  if (ZRSamplerPlayer* player = samplerAt(slot)) rewindAndPlay(slot, player);
}

void OnButtonPress_SamplerStop(int, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  player->SetPlaying(0);
  player->SetCurrentPos(0);
}

void OnButtonPress_SamplerLoop(int value, int slot, int, ZRDrawNode*) {
  if (ZRSamplerPlayer* player = samplerAt(slot)) player->SetLooping(value != 0 ? 1 : 0);
}

void OnButtonPress_SamplerLoad(int, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  // Playback stops before the open box, and a chosen file loads with loadFromFile's defaults.
  player->SetPlaying(0);
  const ZRString wildcard =
      languageText(txt_all_supported_files) + ZRString("|*.mp3;*.wav;*.aif;*.m4a;*.wma;*.ogg");
  chooseFileToOpen(languageText(txt_load_sample_title), wildcard,
                   [slot](const ZRString& path) { loadFromFile(slot, path); });
}

void OnButtonRelease_SamplerRec(int value, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  if (value != 0) {
    // An empty slot records at once; a loaded one asks first, because the recording replaces its
    // sample.
    if (!player->IsOpen()) {
      startRecording(slot, player);
      return;
    }
    // The switch stays off while the question is open; a yes switches it on and starts.
    controls().setSwitched(ACT_sampler1_rec + slot, -1, false, false);
    askYesNo(ZRString("Are you sure you want to unload the current sample and start recording?"),
             ZRString("Confirm recording"), [slot] {
               // Looks the player up again from the captured slot number when the answer comes.
               ZRSamplerPlayer* p = samplerAt(slot);
               if (p == nullptr) return;
               controls().setSwitched(ACT_sampler1_rec + slot, -1, true, false);
               startRecording(slot, p);
             });
    return;
  }
  // A release without a running recording does nothing.
  if (!player->isRecording()) return;
  const ZRString file = player->getRecordingFilename();
  // Stopping finishes the file (every queued sample written, the header complete) before it is read.
  player->startStopRecordingFromAudioRecCallback(false, ZRString());
  // The finished file is loaded into the slot it was recorded in.
  loadFromFile(slot, file);
}

void OnButtonPress_SamplerSync(int value, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  player->SetAutoSync(value != 0 ? 1 : 0);
  // Without a tempo (BPM 0 or less) the switch is shown off again, after SetAutoSync(1) was
  // already called.
  if (value != 0 && player->GetCurrentBPM() <= 0.0f) {
    controls().setSwitched(ACT_sampler1_sync + slot, -1, false, false);
  }
}

void OnButtonPress_SamplerMonitor(int value, int slot, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr || samplerAt(slot) == nullptr) return;
  // Monitoring sets the slot's cue fader to kMonitorLevel, and turning it off sets the fader to 0.
  theEngine().mixer->SetCuePFLFaderPosition(samplerChannelIndex(slot), value != 0 ? kMonitorLevel : 0);
}

void OnButtonPress_SamplerBpmValue(int, int slot, int, ZRDrawNode*) {
  if (samplerAt(slot) != nullptr) controls().openItems(ACT_dropdown_sampler1_beats + slot, -1);
}

void OnSliderChange_SamplerVolume(int value, int slot, int, ZRDrawNode*) {
  if (samplerAt(slot) == nullptr) return;
  volumeOf[slot].store(value);
  if (theEngine().mixer != nullptr) theEngine().mixer->SetFaderPosition(samplerChannelIndex(slot), value);
  // The caption is a percentage of 127: 102 shows 80 and 127 shows 100.
  const long percent = lrintf(static_cast<float>(value) * 100.0f / 127.0f);
  controls().setCaption(ACT_sampler1_vol_val + slot, -1, ZRString::format("%d", static_cast<int>(percent)));
}

void OnSliderChange_SamplerMasterVolume(int value, int, int, ZRDrawNode*) {
  for (int slot = 0; slot < kSamplerSlots; ++slot) {
    // Each slider gets the raw value, and its action gets a value clamped to 0..kVolumeMax.
    controls().setPos(ACT_sampler1_vol + slot, -1, value, false);
    OnSliderChange_SamplerVolume(std::clamp(value, 0, kVolumeMax), slot, -1, nullptr);
  }
}

void OnSliderChange_SamplerPitch(int value, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  pitchOf[slot].store(value);
  // Speed is direction × (1 − value/10000), so value -500 with direction 1 plays at 1.05 and 500
  // plays at 0.95.
  player->SetSpeed(player->GetDirection() * (1.0 - value / 10000.0));
  controls().setCaption(ACT_sampler1_pitch_val + slot, -1, samplerPitchText(value));
  showTempo(slot, player);
}

void OnSliderChange_SamplerFilter(int value, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  bool lowPass = true;
  const float frequency = samplerFilterFrequency(value, &lowPass);
  player->setCutoffFilter(lowPass, frequency, 0.707f);
}

void OnDropdownChange_Sampler(int, int, int, ZRDrawNode*) {}

void OnDropdownChange_SamplerBeats(int item, int slot, int, ZRDrawNode*) {
  ZRSamplerPlayer* player = samplerAt(slot);
  if (player == nullptr) return;
  const int beats = samplerItemBeats(item);
  // Item 0 and items outside the table leave the beats as they are.
  if (beats == 0) return;
  player->SetTotalBeats(beats);
  showTempo(slot, player);
}

void FSendLoopToOnChange(int item, int, int deck, ZRDrawNode*) {
  if (!isPlayerDeck(deck)) return;
  // Both send-to dropdowns go back to item 0 on every call, and item 1 stands for slot 0.
  controls().selectItem(ACT_dropdown_send_loop_to, deck, 0, false);
  controls().selectItem(ACT_dropdown_send_loop_to2, deck, 0, false);
  const int slot = item - 1;
  CSoundSource* source = deckAt(deck);
  if (!isSlot(slot) || source == nullptr) return;
  const TLoopInfo loop = source->GetLoopInfo();
  if (!loop.active) return;
  // A 2-beat loop (128) of 88200 frames gives 1 repeat and 2 beats. A quarter-beat loop (16) of
  // 5512 frames is repeated 4 times into 22048 frames for 1 beat.
  const ZRSamplerLoopPlan plan = samplerLoopPlan(loop.length, source->GetLoopSizeIn64Divisions());
  if (plan.frames <= 0) return;
  if (plan.frames > ZRSamplerPlayer::kMaxFrames) {
    ZRLOG("error: the loop of deck %d is too long for a sampler slot (%d frames)", deck + 1, plan.frames);
    return;
  }
  // GetAudioData fills the first loop.length frames, and the copies below fill each further repeat
  // behind them.
  std::vector<float> buffer(static_cast<size_t>(plan.frames) * 2);
  source->GetAudioData(buffer.data(), loop.start, loop.length);
  for (int r = 1; r < plan.repeats; ++r) {
    std::copy_n(buffer.begin(), static_cast<size_t>(loop.length) * 2,
                buffer.begin() + static_cast<std::ptrdiff_t>(r) * loop.length * 2);
  }
  // Loaded from memory at volume 102 and centre pitch, with auto sync and loop on.
  samplerLoadAudioAndSetDetails(slot, ZRString(), buffer.data(), plan.frames, 102, 0, plan.beats, true, true);
}
