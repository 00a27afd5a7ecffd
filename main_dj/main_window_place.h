#pragma once
// The main window's size and full-screen state, kept across starts in the settings "MainWindowW",
// "MainWindowH" (the client size outside full screen) and "MainWindowFullScreen". Without them each start
// opens at the skin's size, windowed unless the skin's image set fills the display.
//
// Threads: main thread (start-up and shut-down).

// Start-up, after the first skin load: asks for the saved client size (the skin's own when none is saved),
// centres the window, and goes full screen when it was full screen at the last quit. A window the skin's
// load showed full screen (an image set made for the display) leaves it for the saved size when the user
// had left full screen at the last quit. The shut-down stores the places only once this ran.
void loadMainWindowSettings();
// Shut-down: stores the client size the window has outside full screen and whether it is full screen.
void saveMainWindowSettings();
