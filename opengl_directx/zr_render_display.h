#pragma once
// The render thread's own connection to the X server. The canvases' windows belong to the toolkit's
// connection, but every request the render thread makes (making a context current, swapping, copying parts,
// asking a drawable's size) goes through this one: a thread that waits for a reply on a connection also
// runs whatever that connection has pending, and on the toolkit's that is the toolkit's own work (its
// asynchronous reply handlers, its error traps), which is not safe off the main thread. A reply handler of
// the toolkit run on the render thread while the main thread freed its state crashed the program.
//
// X errors on this connection are logged (a bounded number) and go no further; every other connection's
// go on to the handler that was installed before (the toolkit's).
//
// Threads: renderThreadDisplay is first called on the main thread, after the toolkit opened its display and
// before the render thread starts; the connection is then used from the main thread (contexts made and
// destroyed) and the render thread (Xlib is initialised for threads first thing in main).

// The render thread's connection to the toolkit's X server (toolkitDisplay, a Display*), opened on the first
// call and kept for the process's life. Should it not open, the toolkit's own, with a log line. Null when
// toolkitDisplay is null.
void* renderThreadDisplay(void* toolkitDisplay);
// Whether display is the render thread's own connection (not the toolkit's).
bool isRenderThreadOwnDisplay(void* display);
// X errors the render thread's own connection has had so far (a request's failure shows as a change
// once the server answered it).
int renderThreadDisplayErrors();
