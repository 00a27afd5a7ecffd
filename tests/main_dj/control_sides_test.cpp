// The controls that live in their control objects, one of each kind (a fader, a switch, a knob, a meter, a
// switch the engine keeps as a setting), over the real skin controls, each moved from each side as the
// program receives it: a gesture on the skin's node, a learned MIDI message, a controller script's call,
// the program, and the engine publishing a level or a setting changed elsewhere. Each move reaches every
// other view (the engine, the skin node, what follows it, the scripts' getValue) once and never comes back to
// the side that made it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions_dj/control_value.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/mixer_actions.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/zr_engine_rate.h"
#include "common/zr_preferences.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_mixer_channel.h"
#include "engine_nodes_fixture.h"
#include "gui_nodes/zr_node_button.h"
#include "gui_nodes/zr_node_jog_wheel.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_vu_meter.h"
#include "main_dj/settings_reactions.h"
#include "main_dj/zr_midi_shortcuts.h"
#include "main_dj/zr_shortcut_tables.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "support/test_support.h"

namespace orvel_test {
namespace {

constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
constexpr int kControlChange = 0xB0;

// A view of a control and what it shows now (on the control's own scale, or as the kind says).
struct View {
  const char* name;
  std::function<int()> shows;
};
// A move from a side: the skin node's position or state, the MIDI data, the script's argument, or the
// program's value; and what every view then shows.
struct Move {
  const char* side;
  ZRControlSide from;
  int sent;
  int shows;
};
struct Kind {
  const char* name;
  ZRControlValue* control;
  std::function<void(ZRControlSide, int)> move;
  std::vector<View> views;
  std::vector<Move> moves;
};

class ControlSides : public EngineNodesTest {
 protected:
  ControlSides() {
    theEngine().mixer = ownMixer.get();
    ownMixer->AddMixerChannel(&channelA);
    theEngine().MixerChannelDeck[0] = &channelA;
    theEngine().preferences = &settings;
    theEngine().decks[0] = &deckA;
    bindAll();
    auto guard = shortcutTables().hold();
    shortcutTables().clearAll();
  }
  ~ControlSides() override {
    for (ZRControlValue* control : counted) {
      control->watch(ZRControlSide::Midi, {});
      control->watch(ZRControlSide::Script, {});
    }
    theEngine().MixerChannelDeck[0] = nullptr;
    theEngine().mixer = nullptr;
    theEngine().decks[0] = nullptr;
    theEngine().preferences = nullptr;
    cfg_crossfaders_locked = 1;
  }
  // Binds the MIDI message of status and number to target as the user teaches it (a note pressed and let go).
  void learn(ZRDrawNode* target, int status, int number) {
    manager->setLearnMode(true);
    manager->setLearnFocusedNode(target);
    handleShortcutMidi(*manager, status, 1, number, 64, 0);
    if (status == kNoteOn) handleShortcutMidi(*manager, kNoteOff, 1, number, 0, 0);
    setShortcutLearnMode(*manager, false);
  }
  // Counts the value and switched changes handed to the MIDI and script views of control.
  ZRControlValue* counting(ZRControlValue& control) {
    counted.push_back(&control);
    for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script}) {
      control.watch(side, [this, side](const ZRControlValue&, int changes) {
        if (changes & (ZRControlChangeValue | ZRControlChangeSwitched)) ++handed[static_cast<int>(side)];
      });
    }
    return &control;
  }
  void runScriptCall(const char* call, int deck, int value) {
    std::string args = deck >= 0 ? std::to_string(deck) + ", " : "";
    runScript(std::string("call('") + call + "', " + args + std::to_string(value) + ")");
  }

  Kind crossfader() {
    auto* slider = node<ZRNodeSliderKnob>("crossfader", -1);
    auto* audio = node<ZRNodeSliderKnob>("cf_audio", -1);
    EXPECT_NE(slider, nullptr);
    EXPECT_NE(audio, nullptr);
    learn(slider, kControlChange, 21);
    return {"fader",
            counting(crossfaderControl()),
            [this, slider](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Slider) slider->SetPos(sent, true);
              if (from == ZRControlSide::Midi) handleShortcutMidi(*manager, kControlChange, 1, 21, sent, 0);
              if (from == ZRControlSide::Script) runScriptCall("setCrossfader", -1, sent);
              if (from == ZRControlSide::Action) crossfaderControl().set(sent, ZRControlSide::Action);
            },
            {{"slider", [slider] { return slider->GetPos(); }},
             {"mixer", [] { return theEngine().mixer->GetCrossfaderPosition(); }},
             {"audio crossfader", [audio] { return audio->GetPos(); }},
             {"getValue", [] { return scriptValue("crossfader", -1); }},
             {"getValue of the audio crossfader", [] { return scriptValue("cfAudio", -1); }}},
            {{"slider", ZRControlSide::Slider, 20, 20},
             {"midi", ZRControlSide::Midi, 127, 127},
             {"script", ZRControlSide::Script, 5, 5},
             {"program", ZRControlSide::Action, 100, 100},
             {"slider back to the middle", ZRControlSide::Slider, 63, 63}}};
  }

  Kind monitor() {
    auto* button = node<ZRNodeButton>("deck_monitor", 0);
    EXPECT_NE(button, nullptr);
    button->setSwitchMode(true);  // as the shipped skin makes it
    learn(button, kNoteOn, 30);
    return {"switch",
            counting(deckMonitorControl(0)),
            [this, button](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Slider) button->setSwitched(sent != 0, true);
              if (from == ZRControlSide::Midi) handleShortcutMidi(*manager, kNoteOn, 1, 30, sent, 0);
              if (from == ZRControlSide::Script) runScriptCall("setDeckMonitor", 0, sent);
              if (from == ZRControlSide::Action)
                deckMonitorControl(0).setSwitched(sent != 0, ZRControlSide::Action);
            },
            {{"button", [button] { return button->getSwitched() ? 1 : 0; }},
             {"mixer's cue send", [] { return theEngine().mixer->GetCuePFLFaderPosition(0) != 0 ? 1 : 0; }},
             {"getValue", [] { return scriptValue("monitor", 0); }}},
            // A learned note pressed switches the monitor over.
            {{"button", ZRControlSide::Slider, 1, 1},
             {"midi", ZRControlSide::Midi, 127, 0},
             {"script", ZRControlSide::Script, 1, 1},
             {"program", ZRControlSide::Action, 0, 0},
             {"midi again", ZRControlSide::Midi, 100, 1},
             {"button off again", ZRControlSide::Slider, 0, 0}}};
  }

  Kind eqLow() {
    auto* knob = node<ZRNodeSliderKnob>("deck_eq_low", 0);
    EXPECT_NE(knob, nullptr);
    learn(knob, kControlChange, 22);
    return {"knob",
            counting(deckEqControl(ACT_deck_eq_low, 0)),
            [this, knob](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Slider) knob->SetPos(sent, true);
              if (from == ZRControlSide::Midi) handleShortcutMidi(*manager, kControlChange, 1, 22, sent, 0);
              if (from == ZRControlSide::Script) runScriptCall("setDeckEqLow", 0, sent);
              if (from == ZRControlSide::Action) setDeckEq(ACT_deck_eq_low, 0, sent);
            },
            {{"knob", [knob] { return knob->GetPos(); }},
             {"mixer's band", [this] { return deckEqPositionForGain(channelA.GetEq(1)); }}},
            {{"knob", ZRControlSide::Slider, -60, -60},
             {"midi", ZRControlSide::Midi, 127, 120},
             {"script", ZRControlSide::Script, 0, -120},
             {"program", ZRControlSide::Action, 40, 40},
             {"knob back to 0", ZRControlSide::Slider, 0, 0}}};
  }

  // A level meter is written by the engine alone (the GUI tick publishing the deck's level); the meter
  // shows whether the level is above its scale's bottom.
  Kind deckMeter() {
    auto* meter = node<ZRNodeVUMeter>("vm_deck", 0);
    EXPECT_NE(meter, nullptr);
    return {"meter",
            counting(*skinMeter(ACT_vm_deck, 0)),
            [](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Engine) skinMeter(ACT_vm_deck, 0)->set(sent, ZRControlSide::Engine);
            },
            {{"meter above its bottom", [meter] { return meter->getTargetPixel() > 0 ? 1 : 0; }}},
            {{"engine, a loud deck", ZRControlSide::Engine, levelOfDecibels(6.0f), 1},
             {"engine, silence", ZRControlSide::Engine, levelOfDecibels(-320.0f), 0}}};
  }

  // A deck's jog wheel is turned by the engine alone (the GUI tick publishing the deck's position in
  // frames); the wheel and the scripts show the angle a 33 1/3 rpm platter has turned to.
  Kind wheel() {
    auto* platter = node<ZRNodeJogWheel>("deck_wheel", 0);
    EXPECT_NE(platter, nullptr);
    auto degrees = [](double angle) { return static_cast<int>(std::lround(angle)); };
    return {"wheel",
            counting(*skinWheel(ACT_deck_wheel, 0)),
            [](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Engine)
                skinWheel(ACT_deck_wheel, 0)->set(sent, ZRControlSide::Engine);
            },
            {{"wheel", [platter, degrees] { return degrees(platter->angle.load()); }},
             {"getValue", [degrees] { return degrees(scriptNumber("jogWheelAngle", 0)); }}},
            // A quarter turn takes 0.45 s.
            {{"engine, a quarter turn", ZRControlSide::Engine, kEngineFrameRate * 45 / 100, 90},
             {"engine, half a turn", ZRControlSide::Engine, kEngineFrameRate * 90 / 100, 180},
             {"engine, the start", ZRControlSide::Engine, 0, 0}}};
  }

  // A deck's key lock is stored as its setting, whose reaction locks the deck's player; a setting changed
  // elsewhere (the preferences, a script's setSetting) is the engine's side, which the reaction publishes.
  Kind keyLock() {
    auto* button = node<ZRNodeButton>("deck_key_lock", 0);
    EXPECT_NE(button, nullptr);
    button->setSwitchMode(true);  // as the binding makes it
    learn(button, kNoteOn, 31);
    return {"key lock",
            counting(deckKeyLockControl(0)),
            [this, button](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Slider) button->setSwitched(sent != 0, true);
              if (from == ZRControlSide::Midi) handleShortcutMidi(*manager, kNoteOn, 1, 31, sent, 0);
              if (from == ZRControlSide::Script)
                runScript("callNode('deck_key_lock', 0, 'buttonSetSwitch', " + std::to_string(sent) + ")");
              if (from == ZRControlSide::Action) FDeck_KeyLock(sent, -1, 0, nullptr);
              if (from == ZRControlSide::Engine)
                settings.setValue("KeyLockA", sent, 0, ZRPreferences::NotificationDialog);
            },
            {{"button", [button] { return button->getSwitched() ? 1 : 0; }},
             {"deck's player", [this] { return deckA.GetMasterTempo(); }},
             {"stored setting",
              [this] {
                int on = -1;
                settings.getValue("KeyLockA", on);
                return on;
              }},
             {"getValue", [] { return scriptValue("keyLock", 0); }}},
            {{"button", ZRControlSide::Slider, 1, 1},
             {"midi", ZRControlSide::Midi, 127, 0},
             {"script", ZRControlSide::Script, 1, 1},
             {"program", ZRControlSide::Action, 0, 0},
             {"engine, the setting switched on", ZRControlSide::Engine, 1, 1},
             {"midi again", ZRControlSide::Midi, 100, 0},
             {"engine, on again", ZRControlSide::Engine, 1, 1},
             {"button off again", ZRControlSide::Slider, 0, 0}}};
  }

  // The headphone gain: one control shown by two knobs, either of which moves it.
  Kind monitorGain() {
    auto* knob = node<ZRNodeSliderKnob>("monitor_gain", -1);
    auto* knob2 = node<ZRNodeSliderKnob>("monitor_gain2", -1);
    EXPECT_NE(knob, nullptr);
    EXPECT_NE(knob2, nullptr);
    learn(knob2, kControlChange, 23);
    return {"two knobs",
            counting(monitorGainControl()),
            [this, knob, knob2](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Slider) (sent == 0 ? knob2 : knob)->SetPos(sent, true);
              if (from == ZRControlSide::Midi) handleShortcutMidi(*manager, kControlChange, 1, 23, sent, 0);
              if (from == ZRControlSide::Script) runScriptCall("setMonitorGain", -1, sent);
              if (from == ZRControlSide::Action) FGainMonitor(sent, 0, -1, nullptr);
            },
            {{"knob", [knob] { return knob->GetPos(); }},
             {"second knob", [knob2] { return knob2->GetPos(); }},
             {"mixer", [] { return static_cast<int>(theEngine().mixer->GetMonitorGain()); }},
             {"getValue", [] { return scriptValue("monitorGain", -1); }}},
            {{"knob", ZRControlSide::Slider, -12, -12},
             {"midi", ZRControlSide::Midi, 0, -40},
             {"script", ZRControlSide::Script, 127, 0},
             {"program", ZRControlSide::Action, -20, -20},
             {"second knob back to 0", ZRControlSide::Slider, 0, 0}}};
  }

  Kind headphoneVolume() {
    auto* slider = node<ZRNodeSliderKnob>("monitor_volume", -1);
    EXPECT_NE(slider, nullptr);
    learn(slider, kControlChange, 24);
    return {"volume",
            counting(monitorVolumeControl()),
            [this, slider](ZRControlSide from, int sent) {
              if (from == ZRControlSide::Slider) slider->SetPos(sent, true);
              if (from == ZRControlSide::Midi) handleShortcutMidi(*manager, kControlChange, 1, 24, sent, 0);
              if (from == ZRControlSide::Script) runScriptCall("setMonitorVolume", -1, sent);
              if (from == ZRControlSide::Action) FVolumeMonitor(sent, -1, -1, nullptr);
            },
            {{"slider", [slider] { return slider->GetPos(); }},
             {"mixer", [] { return theEngine().mixer->GetMonitorVolume(); }}},
            {{"slider", ZRControlSide::Slider, 90, 90},
             {"midi", ZRControlSide::Midi, 10, 10},
             {"script", ZRControlSide::Script, 64, 64},
             {"program", ZRControlSide::Action, 100, 100},
             {"slider back to the top", ZRControlSide::Slider, 127, 127}}};
  }

  // The video crossfader unlocked from the audio one (the fixture locks them again): either slider moves it.
  Kind videoCrossfader() {
    auto* slider = node<ZRNodeSliderKnob>("cf_video", -1);
    auto* alt = node<ZRNodeSliderKnob>("cf_video_alt", -1);
    EXPECT_NE(slider, nullptr);
    EXPECT_NE(alt, nullptr);
    learn(alt, kControlChange, 25);
    cfg_crossfaders_locked = 0;
    return {
        "video fader",
        counting(videoCrossfaderControl()),
        [this, slider, alt](ZRControlSide from, int sent) {
          if (from == ZRControlSide::Slider) (sent == 63 ? alt : slider)->SetPos(sent, true);
          if (from == ZRControlSide::Midi) handleShortcutMidi(*manager, kControlChange, 1, 25, sent, 0);
          if (from == ZRControlSide::Script) runScriptCall("setCFVideo", -1, sent);
          if (from == ZRControlSide::Action) videoCrossfaderControl().set(sent, ZRControlSide::Action);
        },
        {{"slider", [slider] { return slider->GetPos(); }},
         {"second slider", [alt] { return alt->GetPos(); }},
         {"video output", [] { return static_cast<int>(std::lround(127 * alpha_video_crossfader.load())); }},
         {"getValue", [] { return scriptValue("cfVideo", -1); }}},
        {{"slider", ZRControlSide::Slider, 20, 20},
         {"midi", ZRControlSide::Midi, 127, 127},
         {"script", ZRControlSide::Script, 5, 5},
         {"program", ZRControlSide::Action, 100, 100},
         {"second slider back to the middle", ZRControlSide::Slider, 63, 63}}};
  }

  TempDir dir;
  ZRPreferences settings{dir.file("preferences.xml").c_str(), &applyPreferenceChange};
  CSoundSource deckA{0, ZRString(dir.path().c_str())};
  std::unique_ptr<ZRMixer> ownMixer = std::make_unique<ZRMixer>(kEngineFrameRate);
  ZRMixerChannel channelA{nullptr, nullptr, 0};
  std::vector<ZRControlValue*> counted;
  int handed[kControlSideCount] = {};
};

TEST_F(ControlSides, EachSideReachesEveryOtherViewOnce) {
  EXPECT_EQ(theEngine().mixer->GetCrossfaderPosition(), 63) << "bound at the row's start";
  EXPECT_EQ(scriptValue("crossfader", -1), 63);
  EXPECT_EQ(scriptValue("monitor", 0), 0) << "bound off";
  for (const Kind& kind : {crossfader(), monitor(), eqLow(), deckMeter(), wheel(), keyLock(), monitorGain(),
                           headphoneVolume(), videoCrossfader()}) {
    SCOPED_TRACE(kind.name);
    for (const Move& m : kind.moves) {
      SCOPED_TRACE(m.side);
      handed[static_cast<int>(ZRControlSide::Midi)] = handed[static_cast<int>(ZRControlSide::Script)] = 0;
      kind.move(m.from, m.sent);
      for (const View& view : kind.views) EXPECT_EQ(view.shows(), m.shows) << view.name;
      for (ZRControlSide side : {ZRControlSide::Midi, ZRControlSide::Script})
        EXPECT_EQ(handed[static_cast<int>(side)], side == m.from ? 0 : 1)
            << "view " << static_cast<int>(side);
    }
  }
}

}  // namespace
}  // namespace orvel_test
