// Every control of the shipped skin, pressed once in the running program with real input events, shows
// what it did: its own picture (a switch lit, a knob turned), the picture of what it drives (the deck's
// time after a scratch, the waveform after a zoom, the play button after a cue), or a window that opens and
// closes again. Two generated beat tracks sit in the decks; the table runs once with the decks stopped
// (where the decks' times and waveforms stand still) and once with them playing. A second run shows each
// page of the skin with its tab and presses that page's controls, from its own table, with the decks
// stopped, and back on the first page, presses the library's buttons that change what the track table
// shows or ask first. Afterwards the program's log holds no "not available yet" line: no control leads to
// a placeholder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "beat_steps.h"
#include "e2e_fixture.h"
#include "e2e_support.h"
#include "support/test_support.h"
#include "video_cdg_media.h"
#include "wav_tones.h"
#include "xwd_image.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

// How a control is pressed.
enum class Press {
  Click,    // one click in its middle
  Toggle,   // a click, checked, then a second click that puts it back (not checked)
  Hold,     // held down while the check looks, released after
  Drag,     // knobs and vertical faders dragged up from the middle, horizontal ones to the right
  Left,     // a horizontal fader dragged to the left from the middle
  Lower,    // a knob standing at its top, dragged down from the middle
  Seek,     // a click three quarters along (the position bar)
  Circle,   // dragged along the jog wheel's rim
  Choose,   // a drop-down: opened with a click, the next choice taken with the keys
  Dialog,   // opens a window, which Escape closes again
  Search,   // the search field: clicked and typed into
  DropRow,  // the track table's first row dragged onto it
  Video,    // opens the video window (the control goes while it shows), whose close box closes it again
            // (the control comes back)
  Output,   // shows the video window, whose close box closes it again
  Pick,     // a drop-down: opened with a click, the entry the case's rows below the control clicked
  Window,   // opens a window that stays beside the main one, which its close box closes again
  Curve,    // the crossfader curve editor: its first curve's movable point on the top edge, 40 % along,
            // dragged down
  Row,      // not a control: the table's row (the case's row) clicked, so that the list buttons that
            // follow have a cursor row in a focused list to act on
  Again,    // clicked, and again a second apart (at most eight times) until the watched picture changes: a
            // shuffle may leave the order as it was
  Idle,     // not pressed: the watched picture changes by itself (a position following what plays)
  Menu,     // pops a menu up, whose entry the case's row counts from the top is taken with the keys
  Answer,   // asks first: the question's Yes, its rightmost button, clicked
  Name,     // asks for a name: typed, and taken with Return
  Back,     // a splitter a Left drag moved: dragged back to the right from where that drag left it
  Jump,     // a position slider clicked three quarters along, whose light cursor still stands in its right
            // half a second and a half later: the position it follows took the seek
  Record,   // starts a recording: the save window takes a name typed over its own, the control and the
            // watched one light, a second press stops it and both go out
  Split,    // a splitter dragged sideways by the case's shift: the panes beside it change size
  Reload,   // the skin is read anew: the log tells of the load
  Asks,     // the deck, stopped (CUE, then back to the top) and played: the eject asks first; No keeps
            // the track playing, a second press answered Yes empties the deck
  Eject,    // the deck, stopped (CUE, then back to the top): the eject empties it without asking
};

struct ControlCase {
  std::string action;
  int deck;
  Press press;
  std::string watch = "";  // the node whose picture shows the effect; the control's own when empty
  int watchDeck = -99;     // the watched node's deck; the control's when -99
  int row = 2;             // Pick: the entry taken, in rows below the control
  int shift = 0;           // Split: how far the splitter is dragged, in pixels (to the right when positive)
};

// With both decks loaded and stopped: what moves the deck's position or changes its waveform shows on a
// still picture.
std::vector<ControlCase> stoppedCases() {
  std::vector<ControlCase> cases;
  for (int deck : {0, 1}) {
    // The seek comes first: from the track's start a drag back in time has nowhere to go.
    cases.push_back({"deck_pos", deck, Press::Seek, "deck_elapsed"});
    cases.push_back({"sd_deck", deck, Press::Drag, "deck_elapsed"});
    cases.push_back({"deck_wheel", deck, Press::Circle, "deck_elapsed"});
    cases.push_back({"deck_sd_zoom_more", deck, Press::Click, "sd_deck"});
    cases.push_back({"deck_sd_zoom_less", deck, Press::Click, "sd_deck"});
  }
  return cases;
}

// With both decks playing.
std::vector<ControlCase> playingCases() {
  std::vector<ControlCase> cases;
  for (int deck : {0, 1}) {
    const char* loops = deck == 0 ? "_loopsA" : "_loopsB";
    cases.push_back({"deck_cue", deck, Press::Click, "deck_playlive"});
    cases.push_back({"deck_playlive", deck, Press::Click});
    // The brake is a switch: on, it slows the deck to a stop that it keeps, the deck still playing, so
    // play would pause it; off, the deck goes on at its speed. The play button then pauses and plays.
    cases.push_back({"deck_brake", deck, Press::Click, "deck_playlive"});
    cases.push_back({"deck_brake", deck, Press::Click, "deck_elapsed"});
    cases.push_back({"deck_playlive", deck, Press::Click});
    cases.push_back({"deck_playlive", deck, Press::Click});
    cases.push_back({"deck_key_lock", deck, Press::Toggle});
    cases.push_back({"deck_reverse", deck, Press::Toggle});
    cases.push_back({"deck_monitor", deck, Press::Toggle});
    for (const char* kill : {"deck_kill_high", "deck_kill_mid", "deck_kill_low"})
      cases.push_back({kill, deck, Press::Toggle});
    for (const char* knob :
         {"deck_gain", "deck_eq_high", "deck_eq_mid", "deck_eq_low", "deck_cutoff_filter", "deck_volume"})
      cases.push_back({knob, deck, Press::Drag});
    cases.push_back({"deck_pitch", deck, Press::Drag});
    cases.push_back({"deck_reset_pitch", deck, Press::Click, "deck_pitch"});
    cases.push_back({"deck_bend_up", deck, Press::Hold});
    cases.push_back({"deck_bend_down", deck, Press::Hold});
    for (const char* cue : {"deck_cuepos_1", "deck_cuepos_2", "deck_cuepos_3", "deck_cuepos_4",
                            "deck_cuepos_5", "deck_cuepos_6", "deck_cuepos_7", "deck_cuepos_8"})
      cases.push_back({cue, deck, Press::Click});
    cases.push_back({"deck_loop_4", deck, Press::Click});
    cases.push_back({"deck_loop_half", deck, Press::Click, loops, -2});
    for (const char* size : {"deck_loop_1", "deck_loop_2", "deck_loop_8", "deck_loop_16"})
      cases.push_back({size, deck, Press::Click});
    cases.push_back({"deck_loop_reloop", deck, Press::Click, loops, -2});
    cases.push_back({"deck_loop_in_end", deck, Press::Click});
    cases.push_back({"deck_loop_out", deck, Press::Click, loops, -2});
    cases.push_back({"deck_loop_reloop", deck, Press::Click, loops, -2});
    for (const std::string fx : {"deck_fx1", "deck_fx2"}) {
      cases.push_back({fx + "_choose_fx", deck, Press::Choose});
      cases.push_back({fx + "_toggle", deck, Press::Toggle});
      cases.push_back({fx + "_drywet", deck, Press::Drag});
      cases.push_back({fx + "_param1", deck, Press::Drag});
      cases.push_back({fx + "_param2", deck, Press::Drag});
    }
  }
  cases.push_back({"deck_sync", 1, Press::Click});
  cases.push_back({"deck_sync", 0, Press::Click});
  for (const char* mixer : {"crossfader", "cue_pgm_mix", "monitor_volume", "sampler_master_volume"})
    cases.push_back({mixer, -1, Press::Drag});
  // The master starts at its loudest: dragged up it does not move, and what showed was the hint beside
  // the pointer, which goes after three seconds (before the drag had ended on a loaded machine).
  cases.push_back({"master_volume", -1, Press::Lower});
  for (int slot = 1; slot <= 8; ++slot) {
    const std::string n = "sampler" + std::to_string(slot);
    cases.push_back({n + "_loop", -1, Press::Toggle});
    cases.push_back({n + "_vol", -1, Press::Drag});
    cases.push_back({n + "_play", -1, Press::Click});
  }
  cases.push_back({"recording_audio", -1, Press::Dialog});
  // The side table: a track dragged onto the automix queue shows there; each tab takes the selected look
  // from the other; with no singer in the rotation, the next singer button says so.
  cases.push_back({"sidelist", -1, Press::DropRow});
  cases.push_back({"sidelist_rotation_list", -1, Press::Click, "sidelist_automix_list"});
  cases.push_back({"load_next_singer", -1, Press::Dialog});
  cases.push_back({"sidelist_automix_list", -1, Press::Click, "sidelist_rotation_list"});
  // Automix: its switch lights; the fades move the crossfader (from the right half, the next fade goes to
  // deck A).
  cases.push_back({"autodj", -1, Press::Toggle});
  cases.push_back({"autodj_next", -1, Press::Click, "crossfader"});
  cases.push_back({"autodj_to_right", -1, Press::Click, "crossfader"});
  cases.push_back({"autodj_to_left", -1, Press::Click, "crossfader"});
  // The colours and the moves act on the cursor row of the focused table, which shows the two tracks' folder
  // here: a colour shows on the row and goes again, and the two rows trade places at each move. The
  // cursor goes back to the second row, where the loads left it.
  cases.push_back({"playlist", -1, Press::Row, "", -99, 0});
  for (const char* tool :
       {"list_color_1", "list_color_clear", "drag_bottom", "drag_top", "drag_down", "drag_up"})
    cases.push_back({tool, -1, Press::Click, "playlist"});
  cases.push_back({"playlist", -1, Press::Row, "", -99, 1});
  cases.push_back({"playlist", -1, Press::Click});
  cases.push_back({"browser", -1, Press::Click});
  cases.push_back({"et_search", -1, Press::Search, "playlist"});
  cases.push_back({"talkover", -1, Press::Toggle});
  cases.push_back({"limiter", -1, Press::Toggle});
  cases.push_back({"learn", -1, Press::Toggle});
  cases.push_back({"enable_video", -1, Press::Video});
  cases.push_back({"about", -1, Press::Dialog});
  cases.push_back({"cfg", -1, Press::Dialog});
  // The library's own buttons: the search's stop empties the search field; a type filter lights and gives
  // way to "all"; the hints switch off and on; the buttons that ask (a file or a folder to add, a new
  // list's name, a list to import or where to export one) open their window, which Escape closes; the info
  // window opens beside the main one.
  cases.push_back({"search_stop", -1, Press::Click, "et_search"});
  cases.push_back({"list_filter_video", -1, Press::Click});
  cases.push_back({"list_filter_all", -1, Press::Click, "list_filter_video"});
  cases.push_back({"show_hints", -1, Press::Toggle});
  for (const char* asks : {"add", "add_dir", "list_new", "list_import", "list_export"})
    cases.push_back({asks, -1, Press::Dialog});
  cases.push_back({"show_info_window", -1, Press::Window});
  // The list commands' REC records as the top bar's does, which lights with it.
  cases.push_back({"recording", -1, Press::Record, "recording_audio"});
  // The splitters: the browser widens over the track table, the side table over the track table's other
  // side, and the program keeps both for its next start (checked once it has ended); then the skin is
  // loaded again.
  cases.push_back({"img_splitter_browser", -1, Press::Split, "playlist", -99, 2, 40});
  cases.push_back({"img_splitter_list", -1, Press::Split, "sidelist", -99, 2, -40});
  cases.push_back({"reload_skin", -1, Press::Reload});
  return cases;
}

// A page of the skin: the tab that shows it, the skin it loads and its controls, pressed in turn with both
// decks loaded and stopped half-way through their tracks (the moves and cues show on the decks' times,
// waveforms and buttons). What only shows (the beat and progress pictures, the cover, the texts) is not
// pressed. The eight sampler slots are alike: each slot's instant play, beats, sync, pitch and filter are
// pressed, the first slot's monitor, record and load and the last slot's play, position and stop (the
// library page presses every slot's loop, volume and play).
struct PageCases {
  std::string tab;
  std::string skin;
  std::vector<ControlCase> cases;
};

std::vector<PageCases> pageCases() {
  std::vector<PageCases> pages;

  PageCases effects{"_page_orvel_effects", "Orvel Effects", {}};
  for (int deck : {0, 1}) {
    auto& c = effects.cases;
    c.push_back({"deck_padfx", deck, Press::Drag});
    for (const std::string axis : {"x", "y"}) {
      const std::string choice = "deck_padfx_choose_p" + axis;
      c.push_back({choice, deck, Press::Pick});
      c.push_back({"deck_audio_fx_" + axis + "_next", deck, Press::Click, choice});
      c.push_back({"deck_audio_fx_" + axis + "_prev", deck, Press::Click, choice});
    }
    for (const char* fx :
         {"deck_fx_cutofflp", "deck_fx_cutoffhp", "deck_fx_flanger", "deck_fx_echo", "deck_fx_beatwaw",
          "deck_fx_reverb", "deck_fx_bitcrusher", "deck_fx_pan", "deck_fx_delay", "deck_fx_tremolo"})
      c.push_back({fx, deck, Press::Toggle});
    for (const std::string slot : {"deck_fx1", "deck_fx2"}) {
      c.push_back({slot + "_next", deck, Press::Click, slot + "_choose_fx"});
      c.push_back({slot + "_prev", deck, Press::Click, slot + "_choose_fx"});
    }
  }
  pages.push_back(effects);

  PageCases sampler{"_page_orvel_sampler", "Orvel Sampler", {}};
  sampler.cases.push_back({"sampler_master_volume", -1, Press::Drag});
  // A deck's running loop sent to a slot shows as that slot's sound (each list to a slot of its own).
  for (int deck : {0, 1}) {
    sampler.cases.push_back({"deck_loop_4", deck, Press::Click});
    sampler.cases.push_back({"dropdown_send_loop_to", deck, Press::Pick, "_spage_in", -2, 2 + 2 * deck});
    sampler.cases.push_back({"dropdown_send_loop_to2", deck, Press::Pick, "_spage_in", -2, 3 + 2 * deck});
  }
  for (int slot = 1; slot <= 8; ++slot) {
    const std::string n = "sampler" + std::to_string(slot);
    auto& c = sampler.cases;
    c.push_back({n + "_instant", -1, Press::Hold, n + "_play"});
    c.push_back({"dropdown_" + n + "_beats", -1, Press::Pick, n + "_bpm_val"});
    c.push_back({n + "_sync", -1, Press::Toggle});
    c.push_back({n + "_pitch", -1, Press::Drag});
    c.push_back({n + "_filter", -1, Press::Drag});
    if (slot == 8) {
      // The beat loop, looped, plays until it is stopped: it is moved while it plays (a stopped slot has no
      // position to move) and then stopped. Played once, its two seconds ran out from the position the move
      // took it to before the stop came on a loaded machine, and the stop had nothing to show.
      c.push_back({n + "_loop", -1, Press::Click});
      c.push_back({n + "_play", -1, Press::Click});
      c.push_back({n + "_pos", -1, Press::Drag});
      c.push_back({n + "_stop", -1, Press::Click, n + "_play"});
      c.push_back({n + "_loop", -1, Press::Click});
    }
    if (slot > 1) continue;
    c.push_back({n + "_monitor", -1, Press::Toggle});
    // Recording into a slot asks first; Escape answers no.
    c.push_back({n + "_rec", -1, Press::Dialog});
    c.push_back({n + "_load", -1, Press::Dialog});
  }
  pages.push_back(sampler);

  PageCases mixer{"_page_orvel_mixer", "Orvel Mixer", {}};
  for (const char* knob :
       {"mic_gain", "mic_eq_high", "mic_eq_mid", "mic_eq_low", "microphone_volume", "master_gain",
        "master_balance", "master_mode", "master_karaoke_mode", "cf_audio", "cf_curve"})
    mixer.cases.push_back({knob, -1, Press::Drag});
  // The curve editor moves a point only when pressed on one. The video crossfader goes left here: the
  // video page's, pressed later, goes right from the middle. The headphones stand at their loudest.
  mixer.cases.push_back({"cf_video", -1, Press::Left});
  mixer.cases.push_back({"cfcurve", -1, Press::Curve});
  for (const char* knob : {"monitor_gain", "monitor_gain2"}) mixer.cases.push_back({knob, -1, Press::Lower});
  for (const char* toggle :
       {"mic_kill_high", "mic_kill_mid", "mic_kill_low", "phones_split", "onair", "lock_crossfaders"})
    mixer.cases.push_back({toggle, -1, Press::Toggle});
  for (int deck : {0, 1}) {
    for (const char* side : {"deck_cfassign_left", "deck_cfassign_right", "deck_cfassign_thru"})
      mixer.cases.push_back({side, deck, Press::Click});
    for (const char* input : {"deck_analogin", "deck_timecodein", "deck_timecode_relative"})
      mixer.cases.push_back({input, deck, Press::Toggle});
  }
  pages.push_back(mixer);

  PageCases video{"_page_orvel_video", "Orvel Video", {}};
  for (int deck : {0, 1}) video.cases.push_back({"dropdown_video_fx", deck, Press::Pick});
  for (const char* choice : {"dropdown_video_transition", "dropdown_video_shader"})
    video.cases.push_back({choice, -1, Press::Pick});
  // The overlay list holds the Overlays folder's file and, last, the one in use from elsewhere: the first
  // entry is another.
  video.cases.push_back({"dropdown_video_overlay", -1, Press::Choose});
  for (const char* slider : {"cf_video", "master_karaoke_mode", "filler_player_volume"})
    video.cases.push_back({slider, -1, Press::Drag});
  video.cases.push_back({"enable_video_overlays", -1, Press::Toggle});
  video.cases.push_back({"show_video_overlays", -1, Press::Window});
  video.cases.push_back({"video_preview", -1, Press::Output});
  video.cases.push_back({"enable_karaoke", -1, Press::Output});
  pages.push_back(video);

  PageCases pads{"_page_orvel_pads", "Orvel Pads", {}};
  for (int deck : {0, 1}) {
    auto& c = pads.cases;
    // Each hot cue is set where the deck stands and cleared again: the waveform shows the deck's own cue,
    // which the press makes the one set, and which the clear takes away. After a load cue 1 is the deck's
    // cue already, so the first eight sets show on the waveform; the upper eight move the cue's mark.
    for (int cue = 1; cue <= 16; ++cue) {
      const std::string n = std::to_string(cue);
      c.push_back({"deck_cuepos_" + n, deck, Press::Click, cue <= 8 ? "sd_deck" : ""});
      c.push_back({"deck_clearcuepos_" + n, deck, Press::Click, "sd_deck"});
    }
    // The loop the sampler page set (its send) is kept in each slot, whose lamp lights, and cleared.
    for (int slot = 1; slot <= 8; ++slot) {
      const std::string loop = "deck_loop" + std::to_string(slot);
      c.push_back({loop, deck, Press::Click});
      c.push_back({loop + "_clear", deck, Press::Click, loop});
    }
    // The loop on the waveform doubles, halves, moves on and back, is left and taken again; the sizes
    // light in turn; the loop is left before the moves below.
    for (const char* change : {"deck_loop_more", "deck_loop_less", "deck_loop_next", "deck_loop_prev",
                               "deck_loop_out_or_reloop", "deck_loop_out_or_reloop"})
      c.push_back({change, deck, Press::Click, "sd_deck"});
    for (const char* size : {"deck_loop_sixteenth", "deck_loop_eighth", "deck_loop_quarter", "deck_loop_32"})
      c.push_back({size, deck, Press::Click});
    c.push_back({"deck_loop_out_or_reloop", deck, Press::Click, "sd_deck"});
    c.push_back({"deck_setcue", deck, Press::Click, "sd_deck"});
    c.push_back({"deck_cuepos_clear", deck, Press::Click, "sd_deck"});
    // The cue in and out points show on the waveform, and go again.
    for (const char* point : {"deck_cue_in", "deck_cue_out", "deck_clearcuein", "deck_clearcueout"})
      c.push_back({point, deck, Press::Click, "sd_deck"});
    // Moves by beats and bars, then the searches, each held until the time changes: held on a loaded
    // machine they may run to an end of the track. Each move back begins a bar or more into the track
    // (the deck was seen at its start here), and the jump to the start comes while there is one.
    const std::pair<const char*, Press> moves[] = {
        {"deck_skip_bar", Press::Click},       {"deck_skip_beat", Press::Click},
        {"deck_skip_beat_prev", Press::Click}, {"deck_skip_bar_prev", Press::Click},
        {"deck_skip_bar", Press::Click},       {"deck_search_left", Press::Hold},
        {"deck_skip_bar", Press::Click},       {"deck_back_to_top", Press::Click},
        {"deck_skip_bar", Press::Click},       {"deck_rev", Press::Hold},
        {"deck_search_right", Press::Hold},    {"deck_fwd", Press::Hold}};
    for (const auto& [action, how] : moves) c.push_back({action, deck, how, "deck_elapsed"});
    c.push_back({"deck_scratch", deck, Press::Toggle});
    // The first key change of a start tells the user how to turn on the key lock that changes keys.
    c.push_back({"deck_key_up", deck, deck == 0 ? Press::Dialog : Press::Click, "deck_pitch_key"});
    c.push_back({"deck_key_down", deck, Press::Click, "deck_pitch_key"});
    c.push_back({"deck_pitch_key", deck, Press::Drag});
    c.push_back({"deck_edit_bpm", deck, Press::Dialog});
    // Tempo: the deck takes the other's, then its pitch goes back.
    for (const char* take : {"deck_match", deck == 0 ? "deck_sync_to_b" : "deck_sync_to_a"}) {
      c.push_back({take, deck, Press::Click, "deck_pitch"});
      c.push_back({"deck_reset_pitch", deck, Press::Click, "deck_pitch"});
    }
    c.push_back({"deck_loop_mode", deck, Press::Toggle});
  }
  // Last (deck B's tempo cases above take deck A's), the ejects: deck A is heard as it plays (the
  // crossfader in the middle) and asks first, deck B stands still and empties at once.
  for (int deck : {0, 1})
    pads.cases.push_back({"deck_unload", deck, deck == 0 ? Press::Asks : Press::Eject, "deck_titlename"});
  pages.push_back(pads);
  return pages;
}

// Pixels of rect whose colour differs between two screenshots (any channel by more than 40).
int changedPixels(const RgbImage& a, const RgbImage& b, const Rect& rect) {
  int count = 0;
  for (int y = std::max(0, rect.y); y < std::min({a.height, b.height, rect.y + rect.height}); ++y) {
    for (int x = std::max(0, rect.x); x < std::min({a.width, b.width, rect.x + rect.width}); ++x) {
      const uint8_t *p = a.pixel(x, y), *q = b.pixel(x, y);
      if (std::abs(p[0] - q[0]) > 40 || std::abs(p[1] - q[1]) > 40 || std::abs(p[2] - q[2]) > 40) ++count;
    }
  }
  return count;
}

class EveryControl : public EndToEnd {
 protected:
  void TearDown() override {
    if (windowManager > 0) killProgram(windowManager);
    EndToEnd::TearDown();
  }

  // Two beat tracks of their own tempo and the shipped sampler bank, the program started under a window
  // manager as a user who chose the file device, and each track loaded into its deck through the browser
  // tree, the track table and the load buttons; false, with the test failed, when a step did not come.
  bool startWithBeatTracks(std::optional<unsigned long>& mainWindow, const std::string& preferences) {
    const std::string set = home->path() + "/Music/Set";
    fs::create_directories(set);
    for (const auto& [name, bpm] : {std::pair{"Alpha Beat", 120.0}, std::pair{"Bravo Beat", 126.0}}) {
      StepTrack track;
      track.bpm = bpm;
      track.seconds = 40;
      if (!orvel_test::writeWav16(set + "/" + name + ".wav", renderStepTrack(track, 44100), 2, 44100)) {
        ADD_FAILURE() << "cannot write " << name;
        return false;
      }
    }
    fs::create_directories(data + "Settings");
    // The shipped bank in the sampler's slots, as a first start leaves it.
    std::string bank =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<sampler version=\"2\">\n";
    const char* const sounds[] = {"Air Horn", "Kick", "Snare", "Clap", "Siren", "Laser", "Drop", "Beat Loop"};
    for (int i = 0; i < 8; ++i) {
      bank += "<sample index=\"" + std::to_string(i + 1) + "\" file=\"" +
              orvel_test::sourceFile(std::string("resources/samples/") + sounds[i] + ".wav") +
              "\" beats=\"0\" autosync=\"0\" loop=\"0\" pitch=\"0\" volume=\"127\" />\n";
    }
    if (!writeText(data + "Settings/preferences.xml", preferences) ||
        !writeText(data + "Settings/sampler.xml", bank + "</sampler>\n")) {
      ADD_FAILURE() << "cannot write the settings";
      return false;
    }
    // A desktop's window manager: the window's own buttons (minimize, full screen) and the windows that
    // close when the user goes back to the main one need it.
    const std::string openbox = findOnPath("openbox");
    if (openbox.empty()) {
      ADD_FAILURE() << "openbox is missing: run scripts/install-deps.sh";
      return false;
    }
    windowManager =
        startProgram({openbox, "--sm-disable"}, {{"DISPLAY", display->name()}, {"HOME", home->path()}},
                     home->path() + "/openbox.log");
    EXPECT_GT(windowManager, 0);
    sleepMs(1000);

    mainWindow = start();
    if (!mainWindow || !waitForSkin(*desktop->geometry(*mainWindow))) return false;
    const std::optional<Rect> settled = settledGeometry(*mainWindow);
    if (!settled) return false;
    window = *settled;
    if (!layoutFor(window, set, layout)) return false;
    phase("the main window is drawn");

    if (layout.browseClickX < 0) {
      ADD_FAILURE() << "no way to the beat tracks' folder in the browser tree";
      return false;
    }
    desktop->click(window.x + layout.browseClickX, window.y + layout.browseClickY);
    for (const std::string& key : layout.browseKeys) desktop->key(key);
    if (!waitForRows(layout, window, setRows, 15000)) return false;
    for (int deck : {0, 1}) {
      const auto [rowX, rowY] = rowPoint(layout, "playlist", window, deck);
      desktop->click(rowX, rowY);
      clickControl(*desktop, layout, window, "deck_load", deck);
      if (!waitForText(window, layout.node("deck_titlename", deck), 20, 15000, "the deck's title"))
        return false;
    }
    sleepMs(1500);  // the waveforms and times settle once the loads' analysis is in
    phase("both tracks are loaded");
    baseline = visibleWindows();
    return true;
  }

  // Shows a page with its tab and takes its skin's layout; false, with the test failed, when the page did
  // not show.
  bool showPage(const PageCases& page) {
    const Rect tabs = onScreen(layout.node("_pagetabs", -2));
    // The page's area: right of the tab column, down to the window's bottom.
    const Rect area{tabs.x + tabs.width, tabs.y, window.x + window.width - tabs.x - tabs.width,
                    window.y + window.height - tabs.y};
    const RgbImage before = shot();
    clickControl(*desktop, layout, window, page.tab, -2);
    desktop->moveTo(window.x + 2, window.y + 2);
    // A page is a skin of its own, read and built anew: on a loaded machine that took more than five
    // seconds.
    const int changed = waitForChange(before, area, kWaitMs * 6);
    EXPECT_GE(changed, kEnough) << "the tab " << page.tab << " did not show its page";
    // The new skin's first frames: the cases press once the page stands still (or a bound has passed, when
    // something on it moves on its own).
    RgbImage last = shot();
    const auto stillBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    do {
      sleepMs(300);
      RgbImage now = shot();
      const bool still = changedPixels(last, now, area) < kEnough;
      last = std::move(now);
      if (still) break;
    } while (std::chrono::steady_clock::now() < stillBy);
    return changed >= kEnough && layoutFor(window, "", layout, "", page.skin);
  }

  // With pointerAway, the pointer leaves a control once pressed, so that only what the press did shows on
  // it, not the lighter picture of a control under the pointer.
  void leave() {
    if (pointerAway) desktop->moveTo(window.x + 2, window.y + 2);
  }

  // A window the press opened that no case asked for (a file chooser, a message) is a fault of that case:
  // it is named, and closed with Escape so that the next cases find the main window again.
  void closeUnaskedWindows() {
    for (unsigned long w : visibleWindows()) {
      if (baseline.count(w)) continue;
      ADD_FAILURE() << "a window opened: \"" << desktop->windowName(w) << "\"";
      keepShot("unasked-window");
      const std::optional<Rect> r = desktop->geometry(w);
      if (r) desktop->moveTo(r->centerX(), r->centerY());
      desktop->key("Escape");
      sleepMs(500);
    }
  }

  // ORVEL_E2E_KEEP=folder keeps the screen as a failed case left it. The first failed case also prints the
  // windows on the screen and which has the keyboard: a run where every later case showed nothing (on a
  // loaded CI machine) said no more than that.
  void keepShot(const std::string& name) {
    const char* keep = std::getenv("ORVEL_E2E_KEEP");
    if (keep != nullptr && *keep != '\0') writePng(std::string(keep) + "/" + name + ".png", shot());
    if (screenDescribed) return;
    screenDescribed = true;
    // A program that ended (its log tells why, and who asked when a signal did) leaves every case after
    // it nothing to show. It is looked at, not reaped.
    siginfo_t ended{};
    const bool running = app > 0 &&
                         waitid(P_PID, static_cast<id_t>(app), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         ended.si_pid == 0;
    std::cout << "the screen after " << name << ": the program " << (running ? "runs" : "has ended")
              << ", the keyboard on " << desktop->focusedWindow() << std::endl;
    for (unsigned long w : visibleWindows()) {
      const Rect r = desktop->geometry(w).value_or(Rect{});
      std::cout << "  window " << w << " '" << desktop->windowName(w) << "' " << r.width << " x " << r.height
                << " at " << r.x << ", " << r.y << std::endl;
    }
  }
  bool screenDescribed = false;

  Rect onScreen(const Rect& r) const { return Rect{window.x + r.x, window.y + r.y, r.width, r.height}; }

  // Takes screenshots for at most timeoutMs until the watched rectangle differs from before by at least a
  // few pixels; the number of changed pixels seen last.
  int waitForChange(const RgbImage& before, const Rect& watched, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int changed = 0;
    do {
      changed = changedPixels(before, shot(), watched);
      if (changed >= kEnough) return changed;
      sleepMs(100);
    } while (std::chrono::steady_clock::now() < deadline);
    return changed;
  }

  // Takes screenshots for at most timeoutMs until the watched rectangle is as before again; whether it was.
  bool waitForSame(const RgbImage& before, const Rect& watched, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (changedPixels(before, shot(), watched) >= kEnough) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      sleepMs(100);
    }
    return true;
  }

  std::set<unsigned long> visibleWindows() const {
    const std::vector<unsigned long> all = desktop->findWindows(".");
    return {all.begin(), all.end()};
  }

  // Presses the control as its case says and checks that the watched picture changed (or, for a dialog,
  // that a window opened and closed again).
  void press(const ControlCase& c) {
    SCOPED_TRACE(c.action + " " + std::to_string(c.deck));
    const Rect control = onScreen(layout.node(c.action, c.deck));
    const Rect watched =
        c.watch.empty() ? control : onScreen(layout.node(c.watch, c.watchDeck == -99 ? c.deck : c.watchDeck));
    const int cx = control.centerX(), cy = control.centerY();
    const RgbImage before = shot();
    int changed = 0;
    switch (c.press) {
      case Press::Click:
      case Press::Toggle:
        clickControl(*desktop, layout, window, c.action, c.deck);
        leave();
        changed = waitForChange(before, watched, kWaitMs);
        if (c.press == Press::Toggle) {
          // Apart from the first by more than a double click's time, and awaited: a switch left on (learn
          // mode above all) would take the presses that follow.
          sleepMs(400);
          clickControl(*desktop, layout, window, c.action, c.deck);
          leave();
          const auto back = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
          while (changedPixels(before, shot(), control) >= kEnough && std::chrono::steady_clock::now() < back)
            sleepMs(100);
        }
        break;
      case Press::Hold:
        desktop->moveTo(cx, cy);
        desktop->mouseDown();
        changed = waitForChange(before, watched, kWaitMs);
        desktop->mouseUp();
        break;
      case Press::Drag:
        if (control.width > control.height * 3 / 2)
          desktop->drag(cx, cy, cx + std::max(12, control.width / 4), cy);
        else
          desktop->drag(cx, cy, cx, cy - std::max(12, std::min(40, control.height / 3)));
        leave();
        changed = waitForChange(before, watched, kWaitMs);
        break;
      case Press::Left:
        desktop->drag(cx, cy, cx - std::max(12, control.width / 4), cy);
        leave();
        changed = waitForChange(before, watched, kWaitMs);
        break;
      case Press::Again:
      case Press::Idle:
      case Press::Menu:
      case Press::Answer:
      case Press::Name:
      case Press::Back:
      case Press::Jump:
        changed = pressAndAnswer(c, before, watched);
        break;
      case Press::Row: {
        const auto [rowX, rowY] = rowPoint(layout, c.action, window, c.row);
        desktop->click(rowX, rowY);
        leave();
        sleepMs(300);
        return;
      }
      case Press::Curve: {
        const int px = control.x + control.width * 2 / 5, py = control.y + 1;
        desktop->drag(px, py, px, py + control.height / 3);
        leave();
        changed = waitForChange(before, watched, kWaitMs);
        break;
      }
      case Press::Lower:
        desktop->drag(cx, cy, cx, cy + std::max(12, std::min(40, control.height / 3)));
        leave();
        changed = waitForChange(before, watched, kWaitMs);
        break;
      case Press::Seek:
        desktop->click(control.x + control.width * 3 / 4, cy);
        changed = waitForChange(before, watched, kWaitMs);
        break;
      case Press::Circle: {
        // A quarter turn along the rim, clockwise from the top.
        const int radius = std::min(control.width, control.height) * 2 / 5;
        desktop->moveTo(cx, cy - radius);
        sleepMs(80);
        desktop->mouseDown();
        for (int step = 1; step <= 8; ++step) {
          const double angle = M_PI / 2 * step / 8;
          desktop->moveTo(cx + static_cast<int>(radius * std::sin(angle)),
                          cy - static_cast<int>(radius * std::cos(angle)));
        }
        desktop->mouseUp();
        changed = waitForChange(before, watched, kWaitMs);
        break;
      }
      case Press::Choose:
      case Press::Pick: {
        // The keys or the click go to the list once it shows: on a loaded machine it came later than a
        // fixed wait, the keys reached the main window instead, and the list, open over the controls
        // beside, took the next case's first click.
        const std::set<unsigned long> earlier = visibleWindows();
        desktop->click(cx, cy);
        EXPECT_TRUE(newWindow(earlier, kListSide)) << "the drop-down's list did not open";
        sleepMs(300);
        if (c.press == Press::Choose) {
          desktop->key("Down");
          desktop->key("Return");
        } else {
          // The list opens over the control, one entry a row of about the control's height: rows below
          // its middle lie other entries than the one shown.
          desktop->click(cx, cy + c.row * (control.height + 3));
          desktop->moveTo(window.x + 2, window.y + 2);
        }
        changed = waitForChange(before, watched, kWaitMs);
        break;
      }
      case Press::DropRow: {
        const auto [rowX, rowY] = rowPoint(layout, "playlist", window, 0);
        desktop->drag(rowX, rowY, cx, cy);
        changed = waitForChange(before, watched, kWaitMs);
        break;
      }
      case Press::Search:
        desktop->click(cx, cy);
        desktop->type("Bravo");
        desktop->key("Return");
        changed = waitForChange(before, watched, kWaitMs);
        break;
      case Press::Video:
      case Press::Output: {
        desktop->click(cx, cy);
        desktop->moveTo(window.x + 2, window.y + 2);
        const std::optional<unsigned long> output =
            desktop->waitForWindow("^Karaoke$", 100, 100, kWaitMs * 3);
        ASSERT_TRUE(output) << "the video window did not open";
        if (c.press == Press::Video) {
          changed = waitForChange(before, watched, kWaitMs);
          EXPECT_GE(changed, kEnough) << "the control still shows while the video window is open";
        }
        ASSERT_TRUE(desktop->closeWindow(*output));
        const auto closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs * 2);
        while (visibleWindows().count(*output) && std::chrono::steady_clock::now() < closeBy) sleepMs(150);
        EXPECT_FALSE(visibleWindows().count(*output)) << "the video window did not close";
        if (c.press == Press::Output) return;
        const auto back = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (changedPixels(before, shot(), control) >= kEnough && std::chrono::steady_clock::now() < back)
          sleepMs(100);
        EXPECT_LT(changedPixels(before, shot(), control), kEnough) << "the control did not come back";
        return;
      }
      case Press::Record: {
        desktop->click(cx, cy);
        const std::optional<unsigned long> asked =
            desktop->waitForWindow("^Save the recording$", 200, 150, kWaitMs * 4);
        ASSERT_TRUE(asked) << "no save window opened";
        const std::optional<Rect> r = desktop->geometry(*asked);
        if (r) desktop->moveTo(r->centerX(), r->centerY());
        sleepMs(500);
        desktop->key("ctrl+a");
        desktop->type(c.action + " take");
        const auto named = std::chrono::steady_clock::now();
        desktop->key("Return");
        desktop->moveTo(window.x + 2, window.y + 2);
        EXPECT_GE(waitForChange(before, control, kWaitMs), kEnough) << "the control did not light";
        const auto lit = std::chrono::steady_clock::now();
        EXPECT_GE(waitForChange(before, watched, kWaitMs), kEnough) << "the watched control did not light";
        sleepMs(3000);
        const auto stopped = std::chrono::steady_clock::now();
        clickControl(*desktop, layout, window, c.action, c.deck);
        desktop->moveTo(window.x + 2, window.y + 2);
        EXPECT_TRUE(waitForSame(before, control, kWaitMs)) << "the control stayed lit";
        const auto out = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitForSame(before, watched, kWaitMs)) << "the watched control stayed lit";
        // The name typed, without an ending, is an AIFF file in the box's folder.
        expectRecording(data + "Recordings/" + c.action + " take.aif", seconds(stopped - lit),
                        seconds(out - named));
        closeUnaskedWindows();
        return;
      }
      case Press::Split:
        desktop->drag(cx, cy, cx + c.shift, cy);
        leave();
        changed = waitForChange(before, watched, kWaitMs);
        break;
      case Press::Reload: {
        auto loads = [&] {
          const std::string log = readText(logPath());
          int count = 0;
          for (size_t at = log.find("loadSkin '"); at != std::string::npos;
               at = log.find("loadSkin '", at + 1))
            ++count;
          return count;
        };
        const int earlier = loads();
        clickControl(*desktop, layout, window, c.action, c.deck);
        leave();
        const auto loadedBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs * 3);
        while (loads() <= earlier && std::chrono::steady_clock::now() < loadedBy) sleepMs(150);
        EXPECT_GT(loads(), earlier) << "the skin was not loaded again";
        sleepMs(1500);
        closeUnaskedWindows();
        return;
      }
      case Press::Asks:
      case Press::Eject: {
        for (const char* step : {"deck_cue", "deck_back_to_top"}) {
          clickControl(*desktop, layout, window, step, c.deck);
          leave();
          sleepMs(600);
        }
        const Rect elapsed = onScreen(layout.node("deck_elapsed", c.deck));
        if (c.press == Press::Asks) {
          const RgbImage still = shot();
          clickControl(*desktop, layout, window, "deck_playlive", c.deck);
          leave();
          ASSERT_GE(waitForChange(still, elapsed, kWaitMs), kEnough) << "the deck did not play";
          // The question's two buttons stand at its lower right: Yes outermost, No beside it.
          for (const bool yes : {false, true}) {
            const RgbImage asking = shot();
            const std::set<unsigned long> earlier = visibleWindows();
            desktop->click(cx, cy);
            const std::optional<unsigned long> question = newWindow(earlier);
            ASSERT_TRUE(question) << "the eject of a deck that is heard did not ask";
            const std::optional<Rect> r = desktop->geometry(*question);
            ASSERT_TRUE(r);
            sleepMs(400);
            desktop->click(r->x + r->width - (yes ? 65 : 156), r->y + r->height - 28);
            leave();
            const auto closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            while (visibleWindows().count(*question) && std::chrono::steady_clock::now() < closeBy)
              sleepMs(150);
            ASSERT_FALSE(visibleWindows().count(*question)) << "the question stayed after its answer";
            if (!yes) {
              sleepMs(800);
              EXPECT_LT(changedPixels(asking, shot(), watched), kEnough) << "No did not keep the track";
              EXPECT_GE(waitForChange(shot(), elapsed, kWaitMs), kEnough) << "No stopped the deck";
            }
          }
        } else {
          desktop->click(cx, cy);
          leave();
        }
        changed = waitForChange(before, watched, kWaitMs);
        break;
      }
      case Press::Window:
      case Press::Dialog: {
        const std::set<unsigned long> earlier = visibleWindows();
        desktop->click(cx, cy);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs * 3);
        std::optional<unsigned long> opened;
        while (!opened && std::chrono::steady_clock::now() < deadline) {
          for (unsigned long w : visibleWindows())
            if (!earlier.count(w)) opened = w;
          if (!opened) sleepMs(150);
        }
        ASSERT_TRUE(opened) << "no window opened";
        if (c.press == Press::Window) {
          ASSERT_TRUE(desktop->closeWindow(*opened));
        } else {
          const std::optional<Rect> r = desktop->geometry(*opened);
          if (r) desktop->moveTo(r->centerX(), r->centerY());
          desktop->key("Escape");
        }
        auto closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (visibleWindows().count(*opened) && std::chrono::steady_clock::now() < closeBy) sleepMs(150);
        if (visibleWindows().count(*opened)) {
          // A window that stays beside the main one (the preferences) closes when the user goes back to
          // the main window.
          clickControl(*desktop, layout, window, "_logo", -2);
          closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs * 2);
          while (visibleWindows().count(*opened) && std::chrono::steady_clock::now() < closeBy) sleepMs(150);
        }
        EXPECT_FALSE(visibleWindows().count(*opened)) << "the window did not close";
        // The press's window may have been another than the one first seen: on a loaded machine a file
        // window came up after a short-lived one had been taken for it, and stayed over the main window,
        // modal, for every case after. Whatever the press left open is asked to close as the user would.
        const auto leftOpen = [&] {
          std::vector<unsigned long> left;
          for (unsigned long w : visibleWindows())
            if (!earlier.count(w)) left.push_back(w);
          return left;
        };
        closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (leftOpen().empty() && std::chrono::steady_clock::now() < closeBy) sleepMs(150);
        for (unsigned long w : leftOpen()) {
          std::cout << c.action << ": a window left open, closed as well: '" << desktop->windowName(w) << "'"
                    << std::endl;
          const std::optional<Rect> r = desktop->geometry(w);
          if (r) desktop->moveTo(r->centerX(), r->centerY());
          if (c.press == Press::Window) {
            desktop->closeWindow(w);
          } else {
            desktop->key("Escape");
          }
        }
        closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!leftOpen().empty() && std::chrono::steady_clock::now() < closeBy) sleepMs(150);
        EXPECT_TRUE(leftOpen().empty()) << "a window of the press stayed open";
        return;
      }
    }
    EXPECT_GE(changed, kEnough) << "nothing changed where it shows (" << changed << " pixels)";
    if (changed < kEnough) keepShot(c.action + "-" + std::to_string(c.deck));
    closeUnaskedWindows();
  }

  // What a DJ finds of a recording that ran at least shortest and at most longest seconds (as the
  // buttons' lights told): its file, which a player reads as AIFF, as long as it ran. Its loudness is
  // told, not judged: by then this table's master is silent (the decks' playing cases are not heard in
  // the output file either).
  void expectRecording(const std::string& path, double shortest, double longest) {
    std::string error;
    const std::optional<long> frames = aiffDeclaredFrames(path, &error);
    ASSERT_TRUE(frames) << error;
    std::vector<float> samples;
    int rate = 0;
    ASSERT_TRUE(readAiffMono(path, samples, rate, &error)) << error;
    ASSERT_EQ(rate, 44100);
    EXPECT_EQ(static_cast<long>(samples.size()), *frames);
    // The sound device's clock may lag behind on a loaded machine at either press, and a press's light
    // comes a frame after it took.
    const double length = static_cast<double>(*frames) / rate, slack = 1.0;
    EXPECT_GE(length, shortest - slack) << "the recording is shorter than it ran";
    EXPECT_LE(length, longest + slack) << "the recording is longer than it ran";
    const double loudest = loudestWindowRms(samples, rate);
    std::cout << "the recording: " << length << " s (it ran " << shortest << " to " << longest
              << " s), its loudest 10 ms " << loudest << std::endl;
  }
  static double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
  }

  void expectNoPlaceholder();
  int pressAndAnswer(const ControlCase& c, const RgbImage& before, const Rect& watched);
  std::optional<unsigned long> newWindow(const std::set<unsigned long>& earlier, int smallestSide = 0);
  void pressLibraryControls();
  bool writeKaraokeSong(const std::string& folder);

  bool pointerAway = false;
  static constexpr int kEnough = 6;
  static constexpr int kListSide = 20;  // a drop-down's list is larger than this either way
  // A wait ends as soon as the change shows: its bound only says when to give up, and on a loaded machine
  // (the suite's tests at once beside a build) a frame may come seconds late.
  static constexpr int kWaitMs = 5000;
  Rect window;
  SkinLayout layout;
  std::set<unsigned long> baseline;  // the windows open before the first case
  pid_t windowManager = -1;
  int setRows = 2;  // the rows the beat tracks' folder shows
};

TEST_F(EveryControl, EachControlOfTheShippedSkinShowsWhatAPressDid) {
  std::optional<unsigned long> mainWindow;
  ASSERT_TRUE(startWithBeatTracks(mainWindow, kFileOutputPreferences));
  baseline = visibleWindows();
  for (const ControlCase& c : stoppedCases()) press(c);
  phase("the controls of the stopped decks answered");
  for (const ControlCase& c : playingCases()) press(c);
  phase("the controls of the playing decks answered");

  // The top bar's buttons keep their place from the window's right edge whatever its size. On this screen
  // the skin's pictures fit the screen exactly, so the program opened full screen: the full-screen button
  // makes it a window, a second press full screen again.
  // Out of full screen the window shows its menu bar above the skin: the skin's canvas is measured.
  auto press = [&](const char* action) {
    const std::optional<Rect> now = desktop->largestChild(*mainWindow);
    ASSERT_TRUE(now);
    const Rect r = layout.node(action, -1);
    desktop->click(now->x + now->width - (window.width - r.centerX()), now->y + r.centerY());
  };
  auto waitForSize = [&](bool same, const Rect& than) {
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<Rect> now = desktop->geometry(*mainWindow);
    while (now && ((now->width == than.width && now->height == than.height) != same) &&
           std::chrono::steady_clock::now() < by) {
      sleepMs(200);
      now = desktop->geometry(*mainWindow);
    }
    return now && (now->width == than.width && now->height == than.height) == same;
  };
  const std::optional<Rect> first = desktop->geometry(*mainWindow);
  ASSERT_TRUE(first);
  press("maximize");
  EXPECT_TRUE(waitForSize(false, *first)) << "the full-screen button did not change the window's size";
  // A window that opened full screen comes back at a size that shows the skin, not as a sliver. The window
  // manager answers first, with the window's size from before full screen (the sliver it opened at), then
  // takes the size the program asks for: on a loaded machine that second step may come a few seconds
  // later, so the size is judged once the window has one that shows the skin, or the bound has passed.
  auto showsTheSkin = [&](const Rect& r) {
    return r.width >= first->width / 2 && r.height >= first->height / 2;
  };
  const auto usableBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (std::optional<Rect> now = desktop->geometry(*mainWindow);
       now && !showsTheSkin(*now) && std::chrono::steady_clock::now() < usableBy;
       now = desktop->geometry(*mainWindow))
    sleepMs(200);
  const std::optional<Rect> windowed = settledGeometry(*mainWindow);
  ASSERT_TRUE(windowed);
  EXPECT_TRUE(showsTheSkin(*windowed))
      << "out of full screen the window is " << windowed->width << " x " << windowed->height;
  press("maximize");
  EXPECT_TRUE(waitForSize(true, *first)) << "a second press did not bring the first size back";
  // Minimize: the window leaves the screen until the user brings it back.
  press("minimize");
  const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (visibleWindows().count(*mainWindow) && std::chrono::steady_clock::now() < by) sleepMs(200);
  EXPECT_FALSE(visibleWindows().count(*mainWindow)) << "minimize left the window on screen";
  desktop->activate(*mainWindow);
  phase("full screen and minimize answered");

  // Brought back, the window may be full screen again only a moment after it shows (seconds on a loaded
  // machine): measured before that, the close control's place was taken from the smaller window.
  waitForSize(true, *first);
  ASSERT_TRUE(settledGeometry(*mainWindow));
  const std::optional<Rect> back = desktop->largestChild(*mainWindow);
  ASSERT_TRUE(back);
  SkinLayout lastLayout;
  ASSERT_TRUE(layoutFor(*back, "", lastLayout));
  ASSERT_TRUE(quit(lastLayout, *back));
  phase("the close control ended the program");

  // The splitters' sizes are kept for the next start, under the skin's name: the browser wider than the skin
  // made it, by at most the 40 points it was dragged (the drag stops where the track table's buttons need
  // their room, which depends on the window's width).
  const std::string settings = readText(data + "Settings/preferences.xml");
  for (const char* key :
       {"browser_w", "playlist_w", "playlist_x", "splitt_b_x", "sidelist_w", "sidelist_x", "splitt_l_x"})
    EXPECT_NE(settings.find("name=\"__skin_orvel__" + std::string(key) + "\""), std::string::npos) << key;
  const std::string browserKey = "name=\"__skin_orvel__browser_w\" value=\"";
  const size_t at = settings.find(browserKey);
  if (at != std::string::npos) {
    const double stored = std::atof(settings.c_str() + at + browserKey.size());
    const double made = layout.node("browser", -1).width;
    EXPECT_GT(stored, made + 1.5) << "the browser's drag was not kept";
    EXPECT_LE(stored, made + 40 + 1.5) << "the browser was kept wider than it was dragged";
  }

  expectNoPlaceholder();
}

TEST_F(EveryControl, EachControlOfEveryPageShowsWhatAPressDid) {
  // Without the hints, whose boxes beside the pointer would cover the pictures the cases watch. The
  // overlays in use are a copy of the shipped ones kept outside the Overlays folder, so that the overlay
  // list has two entries in a known order.
  const std::string show = home->path() + "/Show/show.xml";
  fs::create_directories(home->path() + "/Show");
  ASSERT_TRUE(writeText(show, readText(orvel_test::sourceFile("resources/overlays/default.xml"))));
  ASSERT_TRUE(writeKaraokeSong(home->path() + "/Music/Set"));
  std::optional<unsigned long> mainWindow;
  ASSERT_TRUE(startWithBeatTracks(mainWindow,
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                  "<preferences version=\"100\">\n"
                                  "\t<pref name=\"AudioDevice\" value=\"File output\" type=\"3\" />\n"
                                  "\t<pref name=\"ShowHints\" value=\"0\" type=\"1\" />\n"
                                  "\t<pref name=\"CurrentOverlaysFilename\" value=\"" +
                                      show + "\" type=\"3\" />\n"
                                  "</preferences>\n"));
  pointerAway = true;
  // Half-way through both tracks: the moves have room either way and a new cue stands apart from the first.
  for (int deck : {0, 1}) {
    const Rect bar = onScreen(layout.node("deck_pos", deck));
    desktop->click(bar.x + bar.width / 2, bar.centerY());
  }
  sleepMs(500);
  for (const PageCases& page : pageCases()) {
    ASSERT_TRUE(showPage(page));
    for (const ControlCase& c : page.cases) press(c);
    phase(("the controls of " + page.skin + " answered").c_str());
  }
  ASSERT_TRUE(showPage(PageCases{"_page_orvel", "Orvel", {}}));
  pressLibraryControls();
  ASSERT_TRUE(quit(layout, window));
  expectNoPlaceholder();
}

// Afterwards the program's log holds no "not available yet" line: no control led to a placeholder.
void EveryControl::expectNoPlaceholder() {
  const std::string log = readText(logPath());
  const size_t placeholder = log.find("not available yet");
  EXPECT_EQ(placeholder, std::string::npos)
      << "a control led to a placeholder:\n"
      << log.substr(placeholder == std::string::npos ? 0 : placeholder - std::min<size_t>(placeholder, 300),
                    400);
}

// The library's buttons that change what the track table shows, or ask first, pressed on the first page
// once the other pages are done (what they take away no page needs). The beat tracks' folder holds a
// karaoke song as well, a wave beside its CDG pictures, shown third.
std::vector<ControlCase> libraryCases() {
  std::vector<ControlCase> c;
  // The preview plays the cursor row on the headphones: its button lights, its position moves on by
  // itself, a click three quarters along moves it there for good, and a second press stops it (the light
  // goes).
  c.push_back({"playlist", -1, Press::Row, "", -99, 0});
  c.push_back({"ss_preview", -1, Press::Click});
  c.push_back({"preview", -1, Press::Idle});
  c.push_back({"preview", -1, Press::Jump});
  c.push_back({"ss_preview", -1, Press::Click});
  // RANDOM is a switch: it lights, and a second press puts it out (as a push button its release carried
  // "off" only, and the automix's random pick never came on). The library's REC, RELOAD and the splitters
  // are pressed with the main page's cases, MIDI by the controller's own test.
  c.push_back({"random", -1, Press::Toggle});
  // The karaoke filter hides the beat tracks, the audio filter the karaoke song, "all" neither.
  for (const char* filter : {"list_filter_karaoke", "list_filter_audio", "list_filter_all"})
    c.push_back({filter, -1, Press::Click, "playlist"});
  // Each colour shows on the karaoke song's row in turn, and goes again. A track played in this session
  // shows in the played colour whatever its colour, and the pages may have left a deck playing: the
  // karaoke song is in no deck.
  c.push_back({"playlist", -1, Press::Row, "", -99, 2});
  for (const char* colour : {"list_color_2", "list_color_3", "list_color_4", "list_color_5", "list_color_6",
                             "list_color_7", "list_color_clear"})
    c.push_back({colour, -1, Press::Click, "playlist"});
  // Sorted by tempo (the menu's third entry), the karaoke song, not analysed, comes first; a shuffle
  // changes the order again.
  c.push_back({"list_sort", -1, Press::Menu, "playlist", -99, 3});
  c.push_back({"shuffle", -1, Press::Again, "playlist"});
  // The splitter beside the browser moves the track table's rows left, and back.
  c.push_back({"img_splitter_browser", -1, Press::Left, "playlist"});
  c.push_back({"img_splitter_browser", -1, Press::Back, "playlist"});
  // The tag editor shows the cursor row's track; Escape closes it. The cursor row is removed, then the
  // rest once the question is answered.
  c.push_back({"playlist", -1, Press::Row, "", -99, 0});
  c.push_back({"list_tag_edit", -1, Press::Dialog});
  c.push_back({"remove", -1, Press::Click, "playlist"});
  c.push_back({"clear", -1, Press::Answer, "playlist"});
  // A new list, named, shows in the browser tree; deleted, once the question is answered, it goes.
  c.push_back({"list_new", -1, Press::Name, "browser"});
  c.push_back({"list_delete", -1, Press::Answer, "browser"});
  return c;
}

// A karaoke song the library tells from a plain track: a wave with its CDG pictures beside it.
bool EveryControl::writeKaraokeSong(const std::string& folder) {
  StepTrack song;
  song.seconds = 20;
  fs::create_directories(folder);
  const bool written =
      orvel_test::writeWav16(folder + "/Zulu Karaoke.wav", renderStepTrack(song, 44100), 2, 44100) &&
      orvel_test::writeCdg(folder + "/Zulu Karaoke.cdg",
                           std::vector<orvel_test::CdgPacket>(300, orvel_test::cdgEmpty()));
  EXPECT_TRUE(written) << "cannot write the karaoke song";
  setRows = written ? 3 : setRows;
  return written;
}

void EveryControl::pressLibraryControls() {
  for (const ControlCase& c : libraryCases()) press(c);
  phase("the library's controls answered");
}

// A window that opened since earlier, at least smallestSide wide and high on the screen, awaited a while.
// A list or a menu is such a window; before it the toolkit maps a small one off the screen that holds the
// pointer and the keyboard for it.
std::optional<unsigned long> EveryControl::newWindow(const std::set<unsigned long>& earlier,
                                                     int smallestSide) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs * 3);
  do {
    for (unsigned long w : visibleWindows()) {
      if (earlier.count(w)) continue;
      if (smallestSide <= 0) return w;
      const std::optional<Rect> r = desktop->geometry(w);
      if (r && r->width >= smallestSide && r->height >= smallestSide && r->x >= 0 && r->y >= 0) return w;
    }
    sleepMs(150);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// The presses that go on after the first click: again, answered, named or taken from a menu; the number
// of changed pixels where the effect shows.
int EveryControl::pressAndAnswer(const ControlCase& c, const RgbImage& before, const Rect& watched) {
  const Rect control = onScreen(layout.node(c.action, c.deck));
  const std::set<unsigned long> earlier = visibleWindows();
  if (c.press == Press::Idle) return waitForChange(before, watched, kWaitMs);
  if (c.press == Press::Again) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      desktop->click(control.centerX(), control.centerY());
      leave();
      if (waitForChange(before, watched, 1000) >= kEnough) break;
    }
    return changedPixels(before, shot(), watched);
  }
  if (c.press == Press::Jump) {
    const Rect right{control.x + control.width / 2, control.y, control.width - control.width / 2,
                     control.height};
    desktop->click(control.x + control.width * 3 / 4, control.centerY());
    leave();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (brightPixels(shot(), right) < kEnough && std::chrono::steady_clock::now() < deadline) sleepMs(100);
    sleepMs(1500);
    return brightPixels(shot(), right);
  }
  if (c.press == Press::Back) {
    const int from = control.centerX() - std::max(12, control.width / 4);
    desktop->drag(from, control.centerY(), control.centerX(), control.centerY());
    leave();
    return waitForChange(before, watched, kWaitMs);
  }
  desktop->click(control.centerX(), control.centerY());
  if (c.press == Press::Menu) {
    EXPECT_TRUE(newWindow(earlier)) << "no menu popped up";
    for (int entry = 0; entry < c.row; ++entry) desktop->key("Down");
    desktop->key("Return");
  } else {
    const std::optional<unsigned long> asked = newWindow(earlier);
    const std::optional<Rect> box = asked ? desktop->geometry(*asked) : std::nullopt;
    if (!box) {
      ADD_FAILURE() << "nothing asked";
      return 0;
    }
    // A window just mapped may not take a click yet.
    sleepMs(600);
    if (c.press == Press::Answer) {
      desktop->click(box->x + box->width - 65, box->y + box->height - 28);
    } else {
      desktop->moveTo(box->centerX(), box->centerY());
      desktop->type("Encore");
      desktop->key("Return");
    }
    const auto closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (visibleWindows().count(*asked) && std::chrono::steady_clock::now() < closeBy) sleepMs(150);
    EXPECT_FALSE(visibleWindows().count(*asked)) << "the question stayed after its answer";
  }
  leave();
  return waitForChange(before, watched, kWaitMs);
}

}  // namespace
