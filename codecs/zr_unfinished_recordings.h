#pragma once
// Recordings that a kill, a crash or a power loss left unfinished. The WAV and AIFF writers keep their
// headers nearly true while a file grows; what they could not patch any more is repaired here: when such
// a file is next opened (the master codec calls repair before it reads a WAV or AIFF file) and at the
// next start, for every recording the journal says was still being written.
//
// The journal is a folder (the shell sets it at start) holding one small file per recording in progress,
// which names the recording's path: the WAV and AIFF writers call began() when they make a file and
// ended() when it is finished. repairJournaled() at start repairs every file named there and empties
// the journal. Without a journal folder began and ended do nothing.
//
// Threads: any thread but the audio thread (file access); one lock serialises the journal.

#include "common/zr_string.h"

namespace ZRUnfinishedRecordings {

// Writes the true sizes into the header of the WAV ("wav") or AIFF ("aif", "aiff") file at path when its
// sample data runs past what the header says; logs the repair. True when a file was repaired.
bool repair(const ZRString& path);

void setJournalFolder(const ZRString& folder);
void began(const ZRString& path);
void ended(const ZRString& path);
// Repairs every recording the journal names and empties the journal; the number of files repaired.
int repairJournaled();

}  // namespace ZRUnfinishedRecordings
