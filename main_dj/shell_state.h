#pragma once
// The shell's run flags (runFromIDE, isFirstRun, appCompletelyLoaded, deinitStarted) live in theShell()
// (main_dj/zr_shell.h); set on the main thread, read from any thread.

// Sets runFromIDE; logs "runFromIDE" when it becomes true.
void setRunFromIDE(bool on);

// The process runs under the test suite (ORVEL_TEST=1 in its environment): nothing may wait for a user,
// so questions take their preset answer and problems are shown without blocking.
bool isRunningUnderTest();
