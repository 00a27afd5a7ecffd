/*
 * Gives a browser plug-in its icon as decoded pixel data, kept per object for one size at a time.
 * A decoder installed for the whole process through setIconDecoder turns the image file that
 * getIconFilename names, read from the resources folder's "images/" directory, into a buffer the
 * object owns. freeIcon releases that buffer on a size change or on destruction and marks the size
 * unknown.
 */
#include "database/zr_browser_plugin.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/zr_files_platform.h"
#include "common/zr_logging.h"

namespace {

// Shared by every plug-in object and read on each decode; null until setIconDecoder is called.
std::atomic<ZRBrowserIconDecoder> iconDecoder{nullptr};

}  // namespace

void ZRBrowserPlugin::setIconDecoder(ZRBrowserIconDecoder decoder) {
  iconDecoder.store(decoder);
}

ZRBrowserPlugin::~ZRBrowserPlugin() {
  freeIcon();
}

void ZRBrowserPlugin::freeIcon() {
  delete[] icon_;
  icon_ = nullptr;
  iconWidth_ = -1;
  iconHeight_ = -1;
}

const unsigned char* ZRBrowserPlugin::getIconData(int32_t width, int32_t height, bool flag, int32_t nodeId) {
  // nodeId -1 accepts any node; sizes below 2 pixels are refused.
  if ((nodeId != -1 && nodeId != nodeId_) || width < 2 || height < 2) return nullptr;
  if (icon_ && iconWidth_ == width && iconHeight_ == height) return icon_;
  freeIcon();
  const char* name = getIconFilename();
  if (name == nullptr) return nullptr;
  const ZRBrowserIconDecoder decode = iconDecoder.load();
  if (decode == nullptr) {
    // Logs the missing decoder only once per process, whichever thread asks first.
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) ZRLOG("browser plug-in icons: no image decoder installed; no icon is drawn");
    return nullptr;
  }
  char resources[4096];
  if (!GetResourcesDir_Apple(resources, sizeof(resources))) return nullptr;
  const std::string path = std::string(resources) + "images/" + name;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing or unreadable file reads as no bytes and gives null.
  if (bytes.empty()) return nullptr;
  icon_ = decode(bytes.data(), static_cast<int>(bytes.size()), flag, width, height);
  // A failed decode leaves the size at -1, so the next call tries again.
  if (icon_) {
    iconWidth_ = width;
    iconHeight_ = height;
  }
  return icon_;
}
