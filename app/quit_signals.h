#pragma once
// The system's request to end the program (SIGTERM at log-out or shut-down, SIGINT from a terminal,
// SIGHUP when the terminal goes) closes the main window by force on the main thread, so the engine shuts
// down and everything is saved, as when the user closes the window without being asked. Every modal dialog
// that is open (a question, "Add music", a file chooser) is ended first, innermost first, and none opens
// any more; the close waits for the start to finish. A close that has not begun 30 s after the request
// ends the process at once, and so does a second request. The log names who asked: the sending process
// (its id and program) or the system.
//
// installQuitSignals runs first thing in main, before any thread starts: the signals are blocked for every
// thread and one watcher thread waits for them; once asked, it steps the quit on the main thread
// (CallAfter) every 50 ms until the close has begun.

void installQuitSignals();
