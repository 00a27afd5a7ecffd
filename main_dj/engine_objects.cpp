/*
 * Builds the audio engine into theEngine() and takes it down again. createEngineObjects links each
 * deck to a live input and a mixer channel, and adds the channels, players and samplers to the
 * mixer. The sound output is built over the mixer and the live inputs. deleteEngineObjects removes
 * the recording callback and the output before anything the output reads, deletes each object
 * through a helper that nulls its pointer, and resets the stored channel indices to -1. The two
 * functions pair: a create after a delete builds everything anew.
 */
#include "main_dj/engine_objects.h"

#include "actions_dj/player_actions.h"
#include "actions_dj/zr_engine.h"
#include "codecs/zr_audio_broadcast.h"
#include "codecs/zr_video_recorder.h"
#include "common/zr_thread.h"
#include "dsp/engine/live_input_source.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_mixer_channel.h"
#include "dsp/engine/zr_preview_player.h"
#include "dsp/engine/zr_sampler_player.h"
#include "dsp/engine/zr_simple_mix_zone.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shell_folders.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "soundio/zr_audio_multi_output.h"

namespace {

constexpr int kLiveInputFrames = 4410;
constexpr int kMixerFrames = 22050;
constexpr int kMixerPositions = 128;
constexpr int kSamplerHeadphoneLevel = 110;

// Clearing the pointer after the delete makes a second deleteEngineObjects a no-op, since deleting
// null does nothing, and lets the mixer check in createEngineObjects see the engine as gone.
template <typename T>
void deleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

void createEngineObjects() {
  ZREngine& engine = theEngine();
  // The mixer is only non-null once a create has run, so a repeated call returns here instead of
  // replacing live objects.
  if (engine.mixer != nullptr) return;
  for (int deck = 0; deck < 4; deck++) engine.decks[deck] = nullptr;
  for (int deck = 0; deck < 2; deck++) engine.decks[deck] = new CSoundSource(deck, theShell().theStripesDir);
  // Slots 2 and 3 were nulled above and get no deck, so their live inputs start with a null
  // source, like the microphone input.
  for (int k = 0; k < 4; k++) engine.DeckLiveIn[k] = new CLiveInputSource(engine.decks[k], kLiveInputFrames);
  engine.MicrophoneLiveIn = new CLiveInputSource(nullptr, kLiveInputFrames);

  InitializeMixerChannels();
  for (int deck = 0; deck < 2; deck++)
    engine.MixerChannelDeck[deck] = new ZRMixerChannel(engine.decks[deck], theShell().MainFrame, 0);
  engine.MixerChannelMicrophone = new ZRMixerChannel(engine.MicrophoneLiveIn, theShell().MainFrame, 0);
  engine.MasterFxChannel = new ZRMixerChannel(nullptr, theShell().MainFrame, 1);
  engine.previewPlayer = new ZRPreviewPlayer(0, true, false);
  engine.previewPlayer->setEndCallback(FPreviewEnded);
  // The settings store does not exist yet at start-up: the fade takes the setting's default (10 tenths).
  const float fadeSeconds = static_cast<float>(getIntPreference(settings::AutoMixFadeTime)) * 0.1f;
  engine.fillerPlayer =
      new ZRSimpleMixZone(FillerPlayerGetNextFileCallback, fadeSeconds, false, -1, 1.5f, 0.5f);
  engine.videoRecorder = new ZRVideoRecorder();
  engine.audioBroadcast = new ZRAudioBroadcast();
  engine.mixer = new ZRMixer(kMixerFrames);
  engine.audioOutput =
      new ZRAudioMultiOutput(engine.mixer, engine.DeckLiveIn, engine.MicrophoneLiveIn, nullptr);

  engine.mixer->AddMixerChannel(engine.MixerChannelDeck[0]);
  engine.mixer->AddMixerChannel(engine.MixerChannelDeck[1]);
  // The returned indices are kept because later calls address the preview and filler channels by
  // index; with the two decks added first they are 2 and 3.
  engine.previewPlayerChIndex = engine.mixer->AddMixerChannel(engine.previewPlayer);
  engine.fillerPlayerChIndex = engine.mixer->AddMixerChannel(engine.fillerPlayer);
  engine.mixer->AddMixerMicrophoneChannel(engine.MixerChannelMicrophone);
  engine.mixer->SetMasterFXChannel(engine.MasterFxChannel);
  ZRSamplerPlayer::setMasterDeckFunction(GetMasterDeck);
  // Every sampler channel is kept out of the programme mix, with its fader at 127 and headphone
  // level kSamplerHeadphoneLevel.
  for (int i = 0; i < kSamplerSlots; i++) {
    engine.Sampler[i] = ZRSamplerPlayer::create(i);
    const int index = engine.mixer->AddMixerChannel(engine.Sampler[i]);
    engine.mixer->SetVetoPgmMix(index, 1);
    engine.mixer->SetFaderPosition(index, 127);
    engine.mixer->SetCuePFLFaderPosition(index, kSamplerHeadphoneLevel);
  }
  // The preview is kept out of the programme mix like the samplers, at full headphone level, while
  // the filler gets headphone level 0.
  engine.mixer->SetVetoPgmMix(engine.previewPlayerChIndex, 1);
  engine.mixer->SetFadersTotalPositions(kMixerPositions);
  engine.mixer->SetCrossfaderTotalPositions(kMixerPositions);
  engine.mixer->SetCrossfaderCurveStartPoint(50, false);
  // Mixer channel 0 (deck 0) goes to crossfader side 0 and channel 1 (deck 1) to side 1.
  engine.mixer->SetCrossfaderChannel(0, 0);
  engine.mixer->SetCrossfaderChannel(1, 1);
  engine.mixer->SetCuePFLFaderPosition(engine.previewPlayerChIndex, 127);
  engine.mixer->SetCuePFLFaderPosition(engine.fillerPlayerChIndex, 0);
  engine.mixer->SetFaderPosition(0, 127);
  engine.mixer->SetFaderPosition(1, 127);
}

void deleteEngineObjects() {
  ZREngine& engine = theEngine();
  // The callback was given the video recorder, so it is removed before the recorder is deleted.
  if (engine.audioOutput != nullptr) engine.audioOutput->setAudioRecordingCallback(nullptr, nullptr);
  // The sound output first: its destructor closes the device, so no audio callback runs after it.
  deleteAndClear(engine.audioOutput);
  deleteAndClear(engine.videoRecorder);
  deleteAndClear(engine.audioBroadcast);
  deleteAndClear(engine.mixer);
  deleteAndClear(engine.fillerPlayer);
  deleteAndClear(engine.previewPlayer);
  for (ZRMixerChannel*& channel : engine.MixerChannelDeck) deleteAndClear(channel);
  deleteAndClear(engine.MixerChannelMicrophone);
  deleteAndClear(engine.MasterFxChannel);
  for (ZRSamplerPlayer*& slot : engine.Sampler) deleteAndClear(slot);
  // Runs only after every channel is deleted, mirroring InitializeMixerChannels before any was
  // made.
  DeinitializeMixerChannels();
  deleteAndClear(engine.MicrophoneLiveIn);
  // Each live input reads its deck, so it is deleted first; slots 2 and 3 hold null decks.
  for (int deck = 0; deck < 4; deck++) {
    deleteAndClear(engine.DeckLiveIn[deck]);
    deleteAndClear(engine.decks[deck]);
  }
  engine.previewPlayerChIndex = -1;
  engine.fillerPlayerChIndex = -1;
}
