#pragma once
// Analysing library tracks ahead of time: the user queues the cursor song, the marked songs or a whole
// list; the "analyze" thread takes the paths one by one, skips tracks whose tempo, gain (and key, while
// key detection is on) are stored and whose stripe file is current, and analyses the rest whole with the
// batch analyser, which stores the results and the stripe file in the library. The screen shows
// "%d remaining" and a spinner while work is queued (background_tasks_status.h).
//
// Only the "analyze" thread touches the analyser (theEngine().batchAudioDetection): it creates it on first
// need and applies the settings between files. The shell only sets flags (updateBatchAudioDetection for a
// new tempo-detection mode, requestBatchDetectMusicalKey for key detection). At shut-down the shell sets
// deinitStarted, deletes the thread (which lets a file in progress finish, then joins), and only then
// deletes the analyser.
//
// Threads: queueing and the actions on the main thread (any thread may queue); the pass on "analyze",
// which rests while nothing is queued (analyze_thread_may_rest) and is woken when a file is.

#include "common/zr_string.h"

class ZRDrawNode;
class ZRThread;

// Queues a copy of path for the analyze thread, and wakes the running thread from its rest.
void queueTrackForAnalysis(const ZRString& path);
// Paths queued and not yet taken.
int backgroundAnalysisQueued();

// Whether the thread should analyse the file at path (id receives the library id, -1 when not stored):
// not when the library does not exist or no file is there (unless the path ends in "$"); yes for a track
// the library lacks, one without tempo (at least 10, with its text), duration or gain (or key, while key
// detection is on), or whose stripe file is missing or not of version 1; not for a complete track whose
// stripe file is there but cannot be opened (analysing again would not help). A track shorter than 10 s
// with a duration and no tempo counts as having its tempo settled: the detector finds none there.
bool IsFileOkToBeAnalyzed(const ZRString& path, int* id, const ZRString& stripesFolder);

// Key detection of the analyser, applied by the thread before its next file.
void requestBatchDetectMusicalKey(bool on);
bool batchDetectMusicalKeyRequested();

// The thread's pass (user: a const ZRString* naming the stripes folder, which outlives the thread):
// drains the queue, analysing one file at a time, and updates the remaining-tasks status. Always true.
bool analyze_thread_function(void* user);
// While stopped every pass ends before its next file (shut-down stops it before deleting the thread).
void setBackgroundAnalysisStopped(bool stopped);
// Nothing is queued: the "analyze" thread has nothing to do and rests (its last pass has cleared the
// status).
bool analyze_thread_may_rest();
// Starts the "analyze" thread (analyze_thread_function every 340 ms at the lowest priority while files are
// queued, at rest otherwise; stripesFolder as its user pointer) and has each file queued wake it, which a
// resting thread needs to see the file at all. stopAnalyzeThread stops that, then stops and deletes the
// thread (a file in progress is finished first). Main thread, once each.
ZRThread* startAnalyzeThread(const ZRString* stripesFolder);
void stopAnalyzeThread(ZRThread* thread);

// The status text and spinner for remaining queued files (0 or less: empty text, no spinner).
void updateBackgroundTasksStatus(int remaining);

// Context-menu actions on the focused table's list: the marked rows, else the cursor row; and, after
// confirmation, every row.
void FAnalyzeSongFromCursor(int value, int param, int deck, ZRDrawNode* node);
void FAnalyzeAllSongsFromList(int value, int param, int deck, ZRDrawNode* node);
