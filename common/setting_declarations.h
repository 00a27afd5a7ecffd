/*
 * Declares each integer preference as a constant pair of its stored key and its default, grouped
 * in namespace settings. Because each is an inline constexpr object, every file that includes the
 * header shares one definition and can use it at compile time. Readers pass the object rather than
 * a bare key, so key and default travel together and cannot drift apart between callers.
 */
#pragma once
// Every integer setting, declared once: its key (as preferences.xml stores it) and its default. The shell's
// settings table (main_dj/settings_keys.cpp) declares these defaults to the store at start-up, and every
// reader asks through the declaration, so a setting read before the store has it, or without a store,
// gets the same default the store would have given it.
//
// Threads: constants; any thread.

struct ZRIntSetting {
  // The name the value is filed under in preferences.xml; changing this text makes the declaration
  // miss every value stored under the old name.
  const char* key;
  // What a reader gets when the store has no value for key, and for most settings also what
  // start-up declares to the store.
  int byDefault;
};

namespace settings {

// clang-format off
inline constexpr ZRIntSetting HighQualityTimeStretch{"HighQualityTimeStretch", 0};
inline constexpr ZRIntSetting ResetDeckAfterLoad{"ResetDeckAfterLoad", 1};
inline constexpr ZRIntSetting ResetPitchAfterAutoMix{"ResetPitchAfterAutoMix", 0};
inline constexpr ZRIntSetting ShowHints{"ShowHints", 1};
inline constexpr ZRIntSetting UseSlowPitchReset{"UseSlowPitchReset", 1};
inline constexpr ZRIntSetting UseAutoGain{"UseAutoGain", 0};
inline constexpr ZRIntSetting DetectMusicalKey{"DetectMusicalKey", 0};
inline constexpr ZRIntSetting RememberSongEq{"RememberSongEq", 1};
inline constexpr ZRIntSetting SearchInMiddleOfWords{"SearchInMiddleOfWords", 0};
inline constexpr ZRIntSetting UseAutoCueing{"UseAutoCueing", 1};
inline constexpr ZRIntSetting UseSyncLock{"UseSyncLock", 1};
inline constexpr ZRIntSetting UseSoftAutoCueDetection{"UseSoftAutoCueDetection", 1};
inline constexpr ZRIntSetting UseSlipModeForLoops{"UseSlipModeForLoops", 0};
inline constexpr ZRIntSetting BeatMatchingWhenAutoMix{"BeatMatchingWhenAutoMix", 0};
inline constexpr ZRIntSetting UseSteadyBpmDetection{"UseSteadyBpmDetection", 1};
inline constexpr ZRIntSetting DisablePulselocker{"DisablePulselocker", 0};
inline constexpr ZRIntSetting DisableGalaTune{"DisableGalaTune", 0};
// Not every setting is a 0/1 switch: this one and several below, such as PitchRange 3,
// CrossfaderCurve 50, ALatency 27 and KSRFillerPlayerVolume 127, default to other integers, so
// readers must take the value as a number.
inline constexpr ZRIntSetting AutoMixFadeTime{"AutoMixFadeTime", 60};
inline constexpr ZRIntSetting AutoMixLimitTrack{"AutoMixLimitTrack", 0};
inline constexpr ZRIntSetting PitchRange{"PitchRange", 3};
inline constexpr ZRIntSetting CutoffFilter{"CutoffFilter", 2};
inline constexpr ZRIntSetting KeyStepperSemitone{"KeyStepperSemitone", 1};
inline constexpr ZRIntSetting CrossfaderCurve{"CrossfaderCurve", 50};
inline constexpr ZRIntSetting SamplerMode{"SamplerMode", 1};
inline constexpr ZRIntSetting ALatency{"ALatency", 27};
inline constexpr ZRIntSetting DisableCrossfaderAndVolumes{"DisableCrossfaderAndVolumes", 0};
inline constexpr ZRIntSetting ASplitStereoMode{"ASplitStereoMode", 0};
// One key per deck and output, each stored and read on its own; every RoutingOut key defaults to 1
// except RoutingOutHeadphones at 0, while every RoutingIn key below defaults to 0.
inline constexpr ZRIntSetting RoutingOutDeckA{"RoutingOutDeckA", 1};
inline constexpr ZRIntSetting RoutingOutDeckB{"RoutingOutDeckB", 1};
inline constexpr ZRIntSetting RoutingOutDeckC{"RoutingOutDeckC", 1};
inline constexpr ZRIntSetting RoutingOutDeckD{"RoutingOutDeckD", 1};
inline constexpr ZRIntSetting RoutingOutSamplerMic{"RoutingOutSamplerMic", 1};
inline constexpr ZRIntSetting RoutingOutHeadphones{"RoutingOutHeadphones", 0};
inline constexpr ZRIntSetting RoutingOutZone2{"RoutingOutZone2", 1};
inline constexpr ZRIntSetting RoutingOutZone3{"RoutingOutZone3", 1};
inline constexpr ZRIntSetting RoutingOutZone4{"RoutingOutZone4", 1};
inline constexpr ZRIntSetting RoutingOutZone5{"RoutingOutZone5", 1};
inline constexpr ZRIntSetting RoutingInDeckA{"RoutingInDeckA", 0};
inline constexpr ZRIntSetting RoutingInDeckB{"RoutingInDeckB", 0};
inline constexpr ZRIntSetting RoutingInDeckC{"RoutingInDeckC", 0};
inline constexpr ZRIntSetting RoutingInDeckD{"RoutingInDeckD", 0};
inline constexpr ZRIntSetting RoutingInMicrophone{"RoutingInMicrophone", 0};
// The KSR keys share one prefix; all default to 0 or 1 except KSRSingersNum and
// KSRFillerPlayerVolume.
inline constexpr ZRIntSetting KSREnableSingersScroll{"KSREnableSingersScroll", 0};
inline constexpr ZRIntSetting KSREnableFillerPlayer{"KSREnableFillerPlayer", 0};
inline constexpr ZRIntSetting KSRBackgroundEnabled{"KSRBackgroundEnabled", 0};
inline constexpr ZRIntSetting KSRKeepEmptySingers{"KSRKeepEmptySingers", 1};
inline constexpr ZRIntSetting KSRSingersNum{"KSRSingersNum", 3};
inline constexpr ZRIntSetting KSRFillerPlayerVolume{"KSRFillerPlayerVolume", 127};
inline constexpr ZRIntSetting ControllersConfigAudio{"ControllersConfigAudio", 1};
inline constexpr ZRIntSetting TimecodeType{"TimecodeType", 0};
inline constexpr ZRIntSetting BroadcastType{"BroadcastType", 0};
inline constexpr ZRIntSetting BroadcastEncFormat{"BroadcastEncFormat", 0};
inline constexpr ZRIntSetting BroadcastEncBitrate{"BroadcastEncBitrate", 2};
inline constexpr ZRIntSetting BroadcastEncChannels{"BroadcastEncChannels", 1};
inline constexpr ZRIntSetting BroadcastUpdateMetadata{"BroadcastUpdateMetadata", 1};
inline constexpr ZRIntSetting RemainingTime{"RemainingTime", 0};
inline constexpr ZRIntSetting Random{"Random", 0};
// Four keys, one per deck letter A to D, read independently and all defaulting to 1.
inline constexpr ZRIntSetting KeyLockA{"KeyLockA", 1};
inline constexpr ZRIntSetting KeyLockB{"KeyLockB", 1};
inline constexpr ZRIntSetting KeyLockC{"KeyLockC", 1};
inline constexpr ZRIntSetting KeyLockD{"KeyLockD", 1};
inline constexpr ZRIntSetting UserInterfaceFontAdjust{"UserInterfaceFontAdjust", 0};
inline constexpr ZRIntSetting UserInterfaceDisplayModeCurrentList{"UserInterfaceDisplayModeCurrentList", 0};
inline constexpr ZRIntSetting UserInterfaceDisplayModeSideList{"UserInterfaceDisplayModeSideList", 0};
inline constexpr ZRIntSetting BrowserExpandedUserLists{"BrowserExpandedUserLists", 1};
inline constexpr ZRIntSetting BrowserExpandediTunes{"BrowserExpandediTunes", 1};
inline constexpr ZRIntSetting BrowserExpandedFavorites{"BrowserExpandedFavorites", 1};
inline constexpr ZRIntSetting BrowserExpandedExplorer{"BrowserExpandedExplorer", 1};
inline constexpr ZRIntSetting VideoEnabled{"VideoEnabled", 0};
inline constexpr ZRIntSetting ShadersOnTop{"ShadersOnTop", 0};
inline constexpr ZRIntSetting VideoFullScreen{"VideoFullScreen", 0};
// These four are separate keys, so when only some are stored a reader combines stored values with
// the defaults of the rest, such as a stored VideoW of 800 with the default VideoH of 295.
inline constexpr ZRIntSetting VideoX{"VideoX", 16};
inline constexpr ZRIntSetting VideoY{"VideoY", 100};
inline constexpr ZRIntSetting VideoW{"VideoW", 400};
inline constexpr ZRIntSetting VideoH{"VideoH", 295};
inline constexpr ZRIntSetting MainWindowW{"MainWindowW", 0};
inline constexpr ZRIntSetting MainWindowH{"MainWindowH", 0};
inline constexpr ZRIntSetting MainWindowFullScreen{"MainWindowFullScreen", 0};
inline constexpr ZRIntSetting AutoMixOn{"AutoMixOn", 0};
inline constexpr ZRIntSetting Limiter{"Limiter", 0};
// Absent until the user sets them (no default is declared to the store); read as 0 until then.
inline constexpr ZRIntSetting LinkVideoEnabled{"LinkVideoEnabled", 0};
// Its byDefault of 0 is what a reader asking through this declaration gets while the key is absent
// from the store.
inline constexpr ZRIntSetting LinkVideoRandom{"LinkVideoRandom", 0};
// clang-format on

}  // namespace settings
