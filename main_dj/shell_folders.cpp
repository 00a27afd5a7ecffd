#include "main_dj/shell_folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "codecs/zr_unfinished_recordings.h"
#include "common/shell_hooks.h"
#include "common/zr_files.h"
#include "common/zr_files_platform.h"
#include "common/zr_logging.h"
#include "main_dj/shell_state.h"
#include "main_dj/startup_problems.h"
#include "main_dj/zr_shell.h"

namespace {

ZRString withSlash(ZRString path) {
  if (!path.empty()) path.appendSeparatorIfNeeded();
  return path;
}

ZRString withoutSlash(const ZRString& path) {
  std::string p = path.utf8();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ZRString(p.c_str());
}

ZRString currentFolder() {
  char buffer[4096];
  if (getcwd(buffer, sizeof(buffer)) == nullptr) return ZRString();
  return ZRString(buffer);
}

ZRString folderOf(const char* path) {
  if (path == nullptr) return ZRString();
  const std::string p(path);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return currentFolder();
  return ZRString(p.substr(0, slash == 0 ? 1 : slash).c_str());
}

bool hasLanguagesFolder(const ZRString& folder) {
  return !folder.empty() && DirExists(ZRString((withSlash(folder).utf8() + "languages").c_str()));
}

ZRString appendSub(ZRString base, const ZRString& sub) {
  if (base.empty()) return base;
  std::string s = sub.utf8();
  while (!s.empty() && s.front() == '/') s.erase(s.begin());
  if (!s.empty() && s.back() != '/') s += '/';
  if (s.size() > 1) return ZRString((base.utf8() + s).c_str());
  return base;
}

// Makes folder and its parents; logs a failure and names it in problem (the first one only).
bool makeFolder(const ZRString& folder, std::string& problem) {
  if (DirExists(folder)) return true;
  int error = 0;
  if (DirCreatePath(folder, &error)) return true;
  ZRLOG("error: the folder '%s' can not be created (%s)", folder.utf8().c_str(), std::strerror(error));
  if (problem.empty()) problem = folder.utf8() + " (" + std::strerror(error) + ")";
  return false;
}

struct ContentFolder {
  ZRString* userFolder;
  const char* resourceFolder;
  const char* logLine;
};

// The placeholder that keeps an empty folder in the source repository: not content for the user.
bool isRepositoryPlaceholder(const char* name) {
  return std::strcmp(name, ".gitkeep") == 0;
}

}  // namespace

bool InitializeApplicationFolders(const char* executablePath) {
  // 1. The application folder: the working folder, unless another candidate has the language files;
  //    the working folder wins when it has them too.
  const ZRString working = withoutSlash(currentFolder());
  theShell().theAppDir = working;
  const ZRString resources = withoutSlash(getResourcesDir(ZRString()));
  if (hasLanguagesFolder(resources)) theShell().theAppDir = resources;
  const ZRString executableFolder = withoutSlash(folderOf(executablePath));
  if (hasLanguagesFolder(executableFolder)) theShell().theAppDir = executableFolder;
  if (hasLanguagesFolder(working)) theShell().theAppDir = working;

  // 2. Home and Documents.
  theShell().UsrHomeDir = withSlash(getHomeFolder_Apple());
  theShell().UsrDocumentsDir = withSlash(getDocumentsFolder_Apple());

  // 3. The data folder and its subfolders. Without a Documents folder (no home) there is no place for it.
  theShell().theAppDataDir =
      theShell().UsrDocumentsDir.empty()
          ? ZRString()
          : withSlash(ZRString((theShell().UsrDocumentsDir.utf8() + kAppDataFolderName).c_str()));
  const std::string data = theShell().theAppDataDir.utf8();
  auto sub = [&](const char* name) {
    return data.empty() ? ZRString() : ZRString((data + name + "/").c_str());
  };
  theShell().theDatabaseDir = sub("Database");
  theShell().theSettingsDir = sub("Settings");
  theShell().theControllersDir = sub("Controllers");
  theShell().theSkinsDir = sub("Skins");
  theShell().theSamplesDir = sub("Samples");
  theShell().theShadersDir = sub("Shaders");
  theShell().theStripesDir = sub("Stripes");
  theShell().theOverlaysDir = sub("Overlays");
  theShell().theDemoSongsDir = sub("DemoSongs");
  theShell().theRecordingsDir = sub("Recordings");
  SetSamplesDir(theShell().theSamplesDir);
  // Recordings a kill or a crash cut short in an earlier run get their true sizes back before anything
  // reads them.
  if (!theShell().theSettingsDir.empty()) {
    ZRUnfinishedRecordings::setJournalFolder(
        ZRString((theShell().theSettingsDir.utf8() + "Recordings in progress/").c_str()));
    ZRUnfinishedRecordings::repairJournaled();
  }

  // 4. and 5. Every missing folder with its parents. One message names the first folder that failed:
  //    every save into the data folder would fail without it.
  std::string problem;
  bool made = true;
  if (data.empty()) {
    ZRLOG("error: no home folder: the application data folder has no place");
    problem = std::string(kAppDataFolderName) + " (no home folder)";
    made = false;
  } else {
    theShell().isFirstRun.store(!DirExists(theShell().theAppDataDir));
    made = makeFolder(theShell().theAppDataDir, problem);
    for (const ZRString* folder :
         {&theShell().theDatabaseDir, &theShell().theSettingsDir, &theShell().theControllersDir,
          &theShell().theSkinsDir, &theShell().theOverlaysDir, &theShell().theStripesDir,
          &theShell().theShadersDir, &theShell().theSamplesDir, &theShell().theRecordingsDir,
          &theShell().theDemoSongsDir}) {
      if (made) made = makeFolder(*folder, problem) && made;
    }
  }
  if (!made) {
    tellUserAboutProblem(
        ZRString(
            ("Cannot create the application data folder. Please make sure you have write permissions.\n" +
             problem)
                .c_str()),
        ZRString(), nullptr);
    return false;
  }

  // 6. Default content, at every start: a folder without files is filled again.
  const ContentFolder content[] = {
      {&theShell().theSamplesDir, "samples", "copying samples"},
      {&theShell().theDemoSongsDir, "demo_songs", "copying demo_songs"},
      {&theShell().theOverlaysDir, "overlays", "copying overlays"},
      {&theShell().theShadersDir, "shaders/glsl", "copying shaders"},
  };
  for (const ContentFolder& folder : content) {
    if (findDirHasFiles(*folder.userFolder)) continue;
    ZRLOG("%s", folder.logLine);
    CopyDir(getResourcesDir(ZRString(folder.resourceFolder)), *folder.userFolder, true,
            &isRepositoryPlaceholder);
  }
  // The keyboard shortcuts a DJ expects out of the box, until the user has a file of their own: once
  // the program has ended, the file it keeps is the user's (even one without keys), and stays.
  const std::string shortcuts = theShell().theSettingsDir.utf8() + "shortcuts_kb.xml";
  if (!FileExists(ZRString(shortcuts.c_str()))) {
    ZRLOG("copying shortcuts");
    std::error_code failed;
    std::filesystem::copy_file(getResourcesDir(ZRString("shortcuts")).utf8() + "shortcuts_kb.xml", shortcuts,
                               failed);
    if (failed) ZRLOG("shortcuts: no default keyboard shortcuts copied (%s)", failed.message().c_str());
  }
  return true;
}

ZRString GetAppDir() {
  return theShell().theAppDir;
}
ZRString GetUserHomeDir() {
  return theShell().UsrHomeDir;
}
ZRString GetDatabaseDir() {
  return theShell().theDatabaseDir;
}
ZRString GetControllersDir() {
  return theShell().theControllersDir;
}
ZRString GetShadersDir() {
  return theShell().theShadersDir;
}
ZRString GetOverlaysDir() {
  return theShell().theOverlaysDir;
}

ZRString getResourcesDir(const ZRString& sub) {
  char folder[4096];
  if (!GetResourcesDir_Apple(folder, sizeof(folder))) return ZRString();
  return appendSub(ZRString(folder), sub);
}

ZRString getExecutableDir(const ZRString& sub) {
  char folder[4096];
  if (!GetExecutableDir_Apple(folder, sizeof(folder))) return ZRString();
  return appendSub(ZRString(folder), sub);
}
