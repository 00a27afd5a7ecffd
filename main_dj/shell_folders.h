#pragma once
// The folders of the application: where it runs from, the user's home and Documents folders, and the data
// folder "Halden-Orvel" in Documents with its subfolders, which start-up creates (parents included) and
// fills with the default content of the resources.
//
// The paths (theShell().theAppDataDir and the others, main_dj/zr_shell.h) are set once on the main thread
// by InitializeApplicationFolders, before any other thread starts, and only read afterwards. Every folder
// path ends in "/", except theAppDir.

#include "common/zr_string.h"

// The data folder's name in the user's Documents folder.
inline constexpr const char* kAppDataFolderName = "Halden-Orvel";

// Works out the folders from the executable's path, creates every missing folder with its parents (the
// data folder missing marks a first run, isFirstRun), and fills each of Samples, DemoSongs, Overlays and
// Shaders that holds no file from the resource folders samples, demo_songs, overlays and shaders/glsl,
// and gives Settings the default keyboard shortcuts (shortcuts/shortcuts_kb.xml) when it has none.
// When a folder cannot be made the user is told once (tellUserAboutProblem) and the start goes on; the
// result is then false.
bool InitializeApplicationFolders(const char* executablePath);

// Copies of the folder paths.
ZRString GetAppDir();
ZRString GetUserHomeDir();
ZRString GetDatabaseDir();
ZRString GetControllersDir();
ZRString GetShadersDir();
ZRString GetOverlaysDir();
// (GetSamplesDir is common/shell_hooks.h's, which InitializeApplicationFolders sets.)

// The application's resources folder (or the executable's folder) with a trailing "/", followed by sub when
// sub, without its leading separator and with a trailing one, is longer than one character. "" when the
// folder is unknown.
ZRString getResourcesDir(const ZRString& sub);
ZRString getExecutableDir(const ZRString& sub);
