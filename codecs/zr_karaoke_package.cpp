#include "codecs/zr_karaoke_package.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "codecs/zr_decoder_video.h"
#include "common/zr_logging.h"
#include "common/zr_zip_karaoke.h"
#include "common/zr_zip_stream_extractor.h"

namespace {

struct Package {
  std::string zipPath;
  std::string folder;  // the package's private folder, with a trailing '/'
  int users = 0;
};

// Extracted packages by the path of their .cdg, and the unpack root.
std::mutex& packagesLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, Package>& packages() {
  static std::map<std::string, Package> open;
  return open;
}
std::string& unpackRoot() {
  static std::string root;
  return root;
}

const char kFolderPrefix[] = "orvel-karaoke-";

// The unpack root with a trailing '/'.
std::string rootFolder() {
  std::error_code error;
  std::string root = unpackRoot();
  if (root.empty()) root = std::filesystem::temp_directory_path(error).string();
  if (root.empty()) root = "/tmp";
  if (root.back() != '/') root += '/';
  return root;
}

// A new, empty folder only this process's user can enter; "" when none can be made. Its name carries the
// process id, so that a later start can tell the folders a killed run left behind from those of a run
// that is still going.
std::string makePrivateFolder() {
  const std::string root = rootFolder();
  std::string pattern = root + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    ZRLOG("error: cannot make a folder to unpack a karaoke package in '%s' (%s)", root.c_str(),
          std::strerror(errno));
    return {};
  }
  return pattern + "/";
}

// Removes a private folder and what the extraction wrote into it (links are removed, never followed).
void removePrivateFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error)
    ZRLOG("error: cannot remove the unpacked karaoke package '%s' (%s)", folder.c_str(),
          error.message().c_str());
}

bool reportName(const std::string& name, char* cdgName) {
  if (name.size() >= static_cast<size_t>(ZRMasterCodec::kCdgNameBytes)) {
    ZRLOG("error: karaoke member name too long (%d bytes)", static_cast<int>(name.size()));
    return false;
  }
  std::memcpy(cdgName, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

ZRString ZRKaraokePackages::acquire(const ZRString& zipPath, ZRZipCdgExtractor primary,
                                    ZRZipCdgExtractor fallback) {
  std::lock_guard<std::mutex> g(packagesLock());
  const std::string zip = zipPath.utf8();
  for (auto& [cdg, package] : packages()) {
    if (package.zipPath == zip && package.users > 0) {
      package.users++;
      return ZRString(cdg);
    }
  }
  std::string folder = makePrivateFolder();
  if (folder.empty()) return ZRString();
  std::string zipCopy = zip;
  std::vector<char> cdgName(ZRMasterCodec::kCdgNameBytes, '\0');
  const int ok = primary ? primary(zipCopy.data(), folder.data(), 1, cdgName.data()) : 0;
  if (!ok && fallback) {
    cdgName[0] = '\0';
    fallback(zipCopy.data(), folder.data(), 1, cdgName.data());
  }
  cdgName.back() = '\0';
  const std::string name = cdgName.data();
  if (name.empty() || name.find('/') != std::string::npos) {
    removePrivateFolder(folder);
    return ZRString();
  }
  const std::string cdgPath = folder + name;
  Package& package = packages()[cdgPath];
  package.zipPath = zip;
  package.folder = folder;
  package.users++;
  return ZRString(cdgPath);
}

void ZRKaraokePackages::release(const ZRString& cdgPath) {
  std::lock_guard<std::mutex> g(packagesLock());
  auto it = packages().find(cdgPath.utf8());
  if (it == packages().end()) {
    ZRLOG("error: no unpacked karaoke package '%s' to release; nothing deleted", cdgPath);
    return;
  }
  if (--it->second.users > 0) return;
  const std::string folder = it->second.folder;
  packages().erase(it);
  removePrivateFolder(folder);
}

void ZRKaraokePackages::removeLeftoversOfEndedRuns() {
  std::lock_guard<std::mutex> g(packagesLock());
  const std::string root = rootFolder();
  std::error_code error;
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    // "<prefix><pid>-XXXXXX": a name without a process id is none of ours.
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + sizeof(kFolderPrefix) - 1, &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-') continue;
    // Only our own user's folders, never through a link, and never one of a process that still runs.
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    leftovers.push_back(entry.path().string());
  }
  for (const std::string& folder : leftovers) {
    ZRLOG("karaoke: removing '%s', unpacked by a run that ended without removing it", folder.c_str());
    removePrivateFolder(folder);
  }
}

int ZRKaraokePackages::users(const ZRString& cdgPath) {
  std::lock_guard<std::mutex> g(packagesLock());
  auto it = packages().find(cdgPath.utf8());
  return it == packages().end() ? 0 : it->second.users;
}

void ZRKaraokePackages::setUnpackRoot(const ZRString& folder) {
  std::lock_guard<std::mutex> g(packagesLock());
  unpackRoot() = folder.utf8();
}

int zipCdgExtractWithMinizip(char* zipPath, char* targetFolder, unsigned overwrite, char* cdgName) {
  std::string name;
  const int result = extractZipCdgFile(zipPath, targetFolder, overwrite, &name);
  if (!name.empty() && cdgName && !reportName(name, cdgName)) return 0;
  return result;
}

int zipCdgExtractStreaming(char* zipPath, char* targetFolder, unsigned overwrite, char* cdgName) {
  std::string name;
  const int result = extractZipCdgFile2(zipPath, targetFolder, static_cast<int>(overwrite), &name);
  if (!name.empty() && cdgName) reportName(name, cdgName);
  return result;
}

void installKaraokeSupport() {
  ZRMasterCodec::setVideoDecoderFactory(&makeVideoDecoder);
  ZRMasterCodec::setZipCdgExtractors(&zipCdgExtractWithMinizip, &zipCdgExtractStreaming);
}
