#pragma once
// A report on standard error when the process dies of a fault: the signal, the faulting address and the
// stack of the thread that faulted, one frame a line as module(symbol+offset) or module(+offset), which
// `addr2line -f -e <module> <offset>` turns into a function and a source line. A crash of the program in
// a user's terminal or an end-to-end test's log then says where it happened, not only that it did.
//
// After the report the handler that was there before runs (a sanitizer's own report), or the signal's
// default action (the process ends by the signal, with a core dump where those are enabled). A fault
// that overflows the stack gets no report: the handler has no stack of its own to run on.
//
// Threads: call installCrashReport() from main() before other threads start; the report is written by
// the faulting thread, with calls that are safe in a signal handler only.

// Installs the report for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (idempotent). False when a handler
// could not be installed.
bool installCrashReport();
