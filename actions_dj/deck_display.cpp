/*
 * Brings a deck's screen up to date on each GUI tick. Afis_TIME takes the player's pending event
 * bits and handles them in a fixed order, then updates the position, BPM, progress and time texts
 * on ticks chosen by internal_afis_counter. The events fill or clear captions, artwork and
 * controller texts, apply auto gain and the remembered EQ, and write analysis results to the
 * library. The waveform overview is redrawn 0.2 s after the first decoded block, through
 * timerSliderUpdateData, or at once when analysis finishes. The file also formats time and pitch
 * texts and steps the waveform zoom.
 */
#include "actions_dj/deck_display.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "actions_dj/automix_actions.h"
#include "actions_dj/control_value.h"
#include "actions_dj/controller_notify.h"
#include "actions_dj/deck_cues.h"
#include "actions_dj/deck_loops.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/mixer_actions.h"
#include "actions_dj/settings_mirrors.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "dsp/engine/live_input_source.h"
#include "dsp/engine/sound_source.h"
#include "dsp/key_names.h"

// Afis_TIME reads it once per call to choose which updates run for each deck on this tick.
int internal_afis_counter = 0;

namespace {

// A pending-event bit handled with the player's own events: it shows the not-loaded text and the
// too-big message.
constexpr int kEventFileTooBig = 4096;
// A deck this close to its end goes back to its cue.
constexpr int kEndFrames = 43;

// Per deck: a negative value means no overview refresh is pending. From 0 it collects tick
// seconds, and at 0.2 the overview is redrawn and the value goes back to -1.
float timerSliderUpdateData[2] = {-1.0f, -1.0f};

void refreshOverview(int deck, CSoundSource& d) {
  // The overview array is handed to setData only between StartUseDisplayData and
  // StopUseDisplayData.
  d.StartUseDisplayData();
  actionControls().setData(ACT_deck_pos, deck, d.getDisplayArrayA(), d.getDisplayPointCount(),
                           d.getDisplayGain());
  d.StopUseDisplayData();
}

void applyAutoGain(int deck, CSoundSource& d, bool onLoad) {
  const TZRDatabaseTrack track = d.getCurrentTrack();
  if (!track.pgainValid || !settingOn(settings::UseAutoGain)) {
    if (!onLoad) ZRLOG("autoGain NOT applied");
    return;
  }
  // The gain slider position is ten times (dB + 7.5): a stored pgain of -3.2 dB gives lround(43.0)
  // = 43.
  actionControls().setPos(ACT_deck_gain, deck, static_cast<int>(std::lround(10.0 * (track.pgain + 7.5))),
                          false);
  ZRLOG(onLoad ? "loaded autoGain = %f dB (applied %f dB)" : "autoGain = %f dB (applied %f dB)", track.pgain,
        track.pgain + 7.5);
}

void onLoaded(int deck, CSoundSource& d) {
  ZRActionControls& controls = actionControls();
  const ZRString artist = d.GetArtist(), title = d.GetTitle();
  // Artist and title are joined with " - " when both exist; otherwise the non-empty one is used.
  ZRString song = artist.empty() ? title : title.empty() ? artist : artist + ZRString(" - ") + title;
  controls.setCaption(ACT_deck_songname, deck, song);
  controls.setCaption(ACT_deck_artistname, deck, artist);
  controls.setCaption(ACT_deck_titlename, deck, title);
  // The maximum is the length in hundreds of frames, matching the position / 100 that Afis_TIME
  // writes.
  controls.setMax(ACT_deck_pos, deck, d.GetLength() / 100);
  // The track's current cue is the one lit: the previous track's stays lit no longer.
  FDeck_CuePoint(0, d.GetCurrentCue(), deck, nullptr);
  applyAutoGain(deck, d, true);
  if (settingOn(settings::RememberSongEq)) {
    float low = 0, mid = 0, high = 0, gain = 0;
    d.GetEqGainValues(low, mid, high, gain);
    // Each stored band gain is turned into the EQ control's position before it is set.
    setDeckEq(ACT_deck_eq_low, deck, deckEqPositionForGain(low));
    setDeckEq(ACT_deck_eq_mid, deck, deckEqPositionForGain(mid));
    setDeckEq(ACT_deck_eq_high, deck, deckEqPositionForGain(high));
  }
  // The controller rows keep 511 bytes; the table cuts longer texts.
  char utf8[2048];
  artist.toUTF8(utf8, sizeof utf8);
  notifyControllers("artist", deck, 0, 0.0, utf8);
  title.toUTF8(utf8, sizeof utf8);
  notifyControllers("title", deck, 0, 0.0, utf8);
  const TZRDatabaseTrack track = d.getCurrentTrack();
  controls.setArtwork(ACT_deck_wheel, deck, track.tags[kTagFileName], track.imgUrl);
  controls.setArtwork(ACT_img_album_art, deck, track.tags[kTagFileName], track.imgUrl);
  UpdatePitchKeyLabel(deck);
}

void onClosed(int deck, CSoundSource& d) {
  ZRActionControls& controls = actionControls();
  controls.setCaption(ACT_deck_artistname, deck, ZRString());
  const ZRString message = d.getLoadErrorText();
  // A load error is shown once and then cleared, so the next close falls back to the not-loaded
  // text.
  const ZRString shown = message.empty() ? languageText(txt_file_not_loaded) : message;
  if (!message.empty()) d.clearLoadErrorText();
  controls.setCaption(ACT_deck_songname, deck, shown);
  controls.setCaption(ACT_deck_titlename, deck, shown);
  controls.setArtwork(ACT_deck_wheel, deck, ZRString(), ZRString());
  controls.setArtwork(ACT_img_album_art, deck, ZRString(), ZRString());
  notifyControllers("artist", deck, 0, 0.0, "");
  notifyControllers("title", deck, 0, 0.0, "");
}

void onAnalysed(int deck, CSoundSource& d) {
  applyAutoGain(deck, d, false);
  const TZRDatabaseTrack track = d.getCurrentTrack();
  // The track's own key, before any key shift.
  char key[32] = " ";
  // The key text starts as " " and is passed to updateTrack unchanged if getPitchKeyNameForUI
  // writes nothing.
  getPitchKeyNameForUI(d.GetOriginalKeyIndex(), key, false, false);
  // Writes bpm, duration, key and gain back to the library row under the track's file name.
  ZRDatabase::getInstance()->updateTrack(track.tags[kTagFileName], track.bpm, track.durationMs, false, key,
                                         track.pgainValid, track.pgain, ZRString(), 0.0f);
  UpdatePitchKeyLabel(deck);
  refreshOverview(deck, d);
  // The overview was just redrawn, so any pending timed refresh is dropped.
  timerSliderUpdateData[deck] = -1.0f;
}

void handleEvent(int deck, CSoundSource& d, int event) {
  // Controllers are told of each handled event before the screen is updated.
  notifyControllers("justLoaded", deck, event);
  ZRActionControls& controls = actionControls();
  switch (event) {
    case CSoundSource::kEventLoadRequested:
      controls.setData(ACT_deck_pos, deck, nullptr, 0, 0.0f);
      controls.setArtwork(ACT_deck_wheel, deck, ZRString(), ZRString());
      controls.setArtwork(ACT_img_album_art, deck, ZRString(), ZRString());
      break;
    case CSoundSource::kEventTrackOpen:
      onLoaded(deck, d);
      break;
    case CSoundSource::kEventDeckEmpty:
      onClosed(deck, d);
      break;
    case CSoundSource::kEventBlockDecoded:
      // The first decoded block starts the 0.2 s overview timer; later blocks while it runs don't
      // restart it.
      if (timerSliderUpdateData[deck] < 0) timerSliderUpdateData[deck] = 0;
      break;
    case CSoundSource::kEventAnalysisFinished:
      onAnalysed(deck, d);
      break;
    case kEventFileTooBig: {
      const ZRString notLoaded = languageText(txt_file_not_loaded);
      controls.setCaption(ACT_deck_songname, deck, notLoaded);
      controls.setCaption(ACT_deck_titlename, deck, notLoaded);
      controls.setCaption(ACT_deck_artistname, deck, ZRString());
      showActionMessage(languageText(txt_file_too_big), ZRString());
      break;
    }
    case CSoundSource::kEventDownloadProgress: {
      char percent[16];
      // A buffering progress of 0.375 shows as " 38%" after the loading text.
      std::snprintf(percent, sizeof percent, " %d%%",
                    static_cast<int>(std::lround(d.getBufferingProgress() * 100.0f)));
      const ZRString text = languageText(txt_loading1) + ZRString(percent);
      controls.setCaption(ACT_deck_songname, deck, text);
      controls.setCaption(ACT_deck_titlename, deck, text);
      break;
    }
    default:
      break;
  }
}

// The events of one tick in the order they happened: a load starts before it opens, blocks decode and the
// analysis ends after the open; of an open and an empty deck, the one that matches the deck's state now
// came last.
void handleEvents(int deck, CSoundSource& d, int events) {
  // A deck that emptied and loaded again within one tick now has a length, so Empty is handled
  // before Open and the captions end on the new track.
  const bool holdsTrack = d.GetLength() > 0;
  const int openAndClose = holdsTrack ? CSoundSource::kEventDeckEmpty : CSoundSource::kEventTrackOpen;
  const int closeOrOpenLast = holdsTrack ? CSoundSource::kEventTrackOpen : CSoundSource::kEventDeckEmpty;
  const int order[] = {CSoundSource::kEventLoadRequested,
                       openAndClose,
                       closeOrOpenLast,
                       CSoundSource::kEventBlockDecoded,
                       CSoundSource::kEventAnalysing,
                       CSoundSource::kEventAnalysisFinished,
                       kEventFileTooBig,
                       CSoundSource::kEventDownloadProgress};
  for (int event : order) {
    if (events & event) handleEvent(deck, d, event);
  }
}

}  // namespace

void formatDeckTime(int frames, char* out) {
  if (frames < 0) {
    out[0] = '\0';
    return;
  }
  // There are 441 frames per hundredth of a second. 2,690,100 frames are 6100 hundredths, shown as
  // "01:01.0"; out must hold 32 bytes.
  const int hundredths = frames / 441;
  std::snprintf(out, 32, "%02d:%02d.%d", hundredths / 6000, (hundredths / 100) % 60, (hundredths % 100) / 10);
}

void Afis_TIME(int deck, float dt) {
  CSoundSource* d = deckAt(deck);
  if (d == nullptr || !isPlayerDeck(deck)) return;
  ZRActionControls& controls = actionControls();
  const int length = d->GetLength();
  // An empty deck reports position 0, so its remaining time is 0 - 0 too.
  const int position = length > 0 ? d->GetCurrentPos() : 0;

  // Events are handled before the readouts, so a track opened this tick already has its length for
  // the position slider.
  if (const int events = d->takePendingEvent()) handleEvents(deck, *d, events);
  if (d->takeLoopStateChanged()) UpdateLoopButtonsState(deck);
  if (timerSliderUpdateData[deck] >= 0) {
    timerSliderUpdateData[deck] += dt;
    if (timerSliderUpdateData[deck] >= 0.2f) {
      refreshOverview(deck, *d);
      timerSliderUpdateData[deck] = -1.0f;
    }
  }

  const int counter = internal_afis_counter;
  // Position, BPM and progress are refreshed once every five ticks: deck 0 when counter % 5 is 0,
  // deck 1 when it is 1.
  if (counter % 5 == deck % 2) {
    controls.setPos(ACT_deck_pos, deck, position / 100, false);
    double bpm;
    if (d->GetTimecodedVinylMode()) {
      double speed = std::fabs(d->GetCurrentSpeed());
      // A near-stopped record (speed below 0.05) shows the base BPM instead of a figure near zero.
      if (speed < 0.05) speed = 1.0;
      bpm = d->GetCurrentBPM() * speed;
    } else {
      // A pitch value of 800 scales 128 BPM to 128 * 0.92 = 117.76.
      bpm = d->GetCurrentBPM() * (1.0 - controlValue(ACT_deck_pitch, deck)->value() / 10000.0);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", bpm);
    controls.setCaption(ACT_deck_bpm, deck, ZRString(text));
    controls.setProgress(ACT_deck_progress, deck,
                         length > 0 && position > 0 ? static_cast<float>(position) / length : 0.0f);
  }
  // The time texts and the cue-at-end check run every other tick, on alternate ticks for the two
  // decks; the automix end check takes the ticks in between.
  if (counter % 2 == deck % 2) {
    char elapsed[32], remained[32];
    formatDeckTime(position, elapsed);
    formatDeckTime(length - position, remained);
    const bool swap = cfg_elapsed_time_displays_remain.load() != 0;
    controls.setCaption(ACT_deck_elapsed, deck, ZRString(swap ? remained : elapsed));
    controls.setCaption(ACT_deck_remained, deck, ZRString(swap ? elapsed : remained));
    if (length > 0 && length - position <= kEndFrames) d->CUE();
  }
  if (counter % 2 != deck % 2) automixCheckDeckEnd(deck);
  // Under timecode control the pitch follows the record: its text is refreshed here. In timecoded-vinyl
  // mode with the live input's timecode control off (analog in alone) the pitch is the slider's.
  CLiveInputSource* input = isPlayerDeck(deck) ? theEngine().DeckLiveIn[deck] : nullptr;
  if (d->GetTimecodedVinylMode() && input != nullptr && input->GetTimeCodeMode() != 0) {
    char text[32];
    formatPitchText(d->GetPitch(), !controls.pitchWithoutPercent(), text);
    controls.setCaption(ACT_deck_pitch_tempo, deck, ZRString(text));
  }
}

void formatPitchText(int pitch, bool withPercent, char* out) {
  // The sign is written separately so that -50 shows as "-0.50" and not "0.50"; -1250 gives
  // "-12.50%".
  const int magnitude = std::abs(pitch);
  std::snprintf(out, 32, "%s%d.%02d%s", pitch < 0 ? "-" : "", magnitude / 100, magnitude % 100,
                withPercent ? "%" : "");
}

void FToggleTimeMode(int, int, int, ZRDrawNode*) {
  setSettingInt(settings::RemainingTime, cfg_elapsed_time_displays_remain.load() ? 0 : 1);
}

void FDeck_SoundDisplayZoomLess(int, int, int deck, ZRDrawNode*) {
  if (!isPlayerDeck(deck)) return;
  ZRActionControls& controls = actionControls();
  const int zoom = controls.getZoom(ACT_sd_deck, deck);
  if (zoom <= 0) return;
  // The zoom value doubles, capped at 32: 8 gives 16, 16 gives 32, 20 gives 32. A value of zero or
  // less is left alone.
  controls.setZoom(ACT_sd_deck, deck, zoom > 16 ? 32 : zoom * 2);
}

void FDeck_SoundDisplayZoomMore(int, int, int deck, ZRDrawNode*) {
  if (!isPlayerDeck(deck)) return;
  ZRActionControls& controls = actionControls();
  const int zoom = controls.getZoom(ACT_sd_deck, deck);
  if (zoom <= 0) return;
  // The zoom value halves, down to 1: 8 gives 4, 4 gives 2, 3 gives 1.
  controls.setZoom(ACT_sd_deck, deck, zoom < 4 ? 1 : zoom / 2);
}
