#pragma once
// Recording the master output to a file the user chooses: the record buttons start (with a save box) and
// stop the recorder of the sound output, and show only its state: a start the recorder refuses leaves
// both buttons off. The save box opens in the Recordings folder with a name that holds the date and time,
// and offers the types Apple AIFF, WAV and MP3 (an MP3 recording starts only while the encoder library is
// loaded): the chosen type decides the format through the extension the path gets (recordingPathForType).
//
// Action form (value, param, deck, node); a call from code (node null: the main-thread message that
// toggles recording, a controller script) takes the record switch's current state as its value.
// Threads: the main thread, or the render thread for MIDI and scripts; the save box is shown on the main
// thread (posted there), and the recording starts there once a file was chosen.

#include "common/zr_string.h"

class ZRDrawNode;

// The file types of the save box, in the order of its list.
enum ZRRecordingFileType : int { kRecordingAiff = 0, kRecordingWav = 1, kRecordingMp3 = 2 };

// The path the recording is written to for the chosen type:
// - Apple AIFF: path itself when it contains ".aif" or ".mp3" anywhere (any case, folders included: a
//   name typed with ".mp3" records MP3), else path + ".aif" ("mix.wav" becomes "mix.wav.aif");
// - WAV and MP3: path itself when its file name ends in ".wav" or ".mp3" respectively (any case), else path
//   with that extension appended.
ZRString recordingPathForType(const ZRString& path, int type);

// The folder the save box opens in (the shell sets it to the Recordings folder; empty: the home folder).
extern ZRString recordingFolder;
// The name the save box offers: "Recording " and the local date and time "%Y-%m-%d %H-%M-%S", without an
// extension, so that the chosen type adds its own.
ZRString recordingDefaultName();

void FRecording(int value, int param, int deck, ZRDrawNode* node);
// After a write error of the master recording (a full disk): stops the recording, which keeps what was
// written as a valid file, and switches both record buttons off. Returns the recording's path, or an empty
// path when no failed recording runs. Main thread.
ZRString stopFailedRecording();
// The record button: as FRecording with the button as the node.
void FRecordingChooseType(int value, int param, int deck, ZRDrawNode* node);
