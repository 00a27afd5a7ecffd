/*
 * Repairs WAV and AIFF headers of unfinished recordings and keeps a journal folder with one entry
 * file per recording in progress, named from its path's hash and holding the path. began writes an
 * entry, ended deletes it, and repairJournaled repairs each named file that still exists and
 * deletes its entry. One function-local mutex guards the folder and all journal work. With an
 * empty folder the journal calls return at once.
 */
#include "codecs/zr_unfinished_recordings.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>

#include "codecs/zr_decoder_aiff.h"
#include "codecs/zr_decoder_wav.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"

namespace {

// Function-local statics are built on first use, independent of the order in which other files are
// statically initialised.
std::mutex& journalLock() {
  static std::mutex lock;
  return lock;
}
std::string& journalFolder() {
  static std::string folder;
  return folder;
}

// The journal entry of a recording: its path's hash names it, its text is the path.
std::string entryFor(const std::string& folder, const std::string& path) {
  std::ostringstream name;
  // The same path always gives the same name, so ended removes exactly the entry began wrote;
  // folder "j/" gives "j/<hex hash>.recording".
  name << folder << std::hex << std::hash<std::string>{}(path) << ".recording";
  return name.str();
}

}  // namespace

namespace ZRUnfinishedRecordings {

bool repair(const ZRString& path) {
  ZRDecoderWav wav(-1);
  ZRDecoderAiff aiff(-1);
  ZRPcmFileCodec* codec = nullptr;
  if (path.endsWithNoCase("wav")) codec = &wav;
  if (path.endsWithNoCase("aif") || path.endsWithNoCase("aiff")) codec = &aiff;
  if (!codec || !codec->repairFile(path)) return false;
  ZRLOG("recording: repaired the header of the unfinished recording '%s' (%lld frames)", path,
        static_cast<long long>(codec->repairedFrames()));
  return true;
}

void setJournalFolder(const ZRString& folder) {
  std::lock_guard<std::mutex> g(journalLock());
  std::string f = folder.utf8();
  // The slash lets entryFor append the name directly; an empty folder stays empty and switches the
  // journal off.
  if (!f.empty() && f.back() != '/') f += '/';
  journalFolder() = f;
}

void began(const ZRString& path) {
  std::lock_guard<std::mutex> g(journalLock());
  const std::string& folder = journalFolder();
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::ofstream entry(entryFor(folder, path.utf8()), std::ios::binary | std::ios::trunc);
  entry << path.utf8();
  if (!entry.flush()) ZRLOG("warning: recording: cannot note '%s' as in progress", path);
}

void ended(const ZRString& path) {
  std::lock_guard<std::mutex> g(journalLock());
  const std::string& folder = journalFolder();
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::remove(entryFor(folder, path.utf8()), error);
}

int repairJournaled() {
  std::lock_guard<std::mutex> g(journalLock());
  const std::string& folder = journalFolder();
  if (folder.empty()) return 0;
  int repaired = 0;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    if (item.path().extension() != ".recording") continue;
    std::ifstream entry(item.path(), std::ios::binary);
    const std::string path((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    entry.close();
    if (!path.empty() && FileExists(ZRString(path.c_str())) && repair(ZRString(path.c_str()))) ++repaired;
    std::error_code removeError;
    // The entry is deleted even when repair fails or the file is gone, so it is not retried at
    // every start.
    std::filesystem::remove(item.path(), removeError);
  }
  return repaired;
}

}  // namespace ZRUnfinishedRecordings
