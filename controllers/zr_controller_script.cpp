/*
 * Loads controller scripts and answers which devices they serve. ZRControllerScript reads its file
 * into a ZRJavaScript engine and lets define_ add native functions. It then checks
 * getLanguageVersion and, on the first load only, calls the identity functions whose results the
 * match* tests compare with device ids, names and SysEx replies. After the scan each engine is
 * unloaded, and getScript reloads it on demand, spacing failed reloads with a growing pause. An
 * engine found past its time limit switches the script off until the file's size or time changes.
 * ZRControllerScripts owns the scripts in scan order, and controllerScripts() returns the one
 * process-wide table.
 */
#include "controllers/zr_controller_script.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/zr_logging.h"

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Empty and "none" are the two texts meaning no identity, so neither may match a device name.
bool isIdText(const std::string& text) {
  return !text.empty() && text != "none";
}

// Reads the whole file, refusing one over the limit; bom tells whether a byte-order mark was skipped.
bool readScriptFile(const std::string& path, std::string& text, int& bom) {
  bom = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ZRLOG("error reading js script '%s'", path.c_str());
    return false;
  }
  // One byte more than the limit is requested, so a file of exactly kMaxControllerScriptBytes
  // passes while one byte over shows up in gcount: 131071 bytes pass and 131072 are refused.
  text.assign(static_cast<size_t>(kMaxControllerScriptBytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const std::streamsize got = in.gcount();
  if (got > kMaxControllerScriptBytes) {
    ZRLOG("error - js script longer than %d bytes '%s'", kMaxControllerScriptBytes, path.c_str());
    return false;
  }
  text.resize(static_cast<size_t>(got));
  // A zero byte would end the text early where the engine reads it.
  text.resize(std::strlen(text.c_str()));
  // This runs after the cut at a zero byte; the three mark bytes are stripped so the engine never
  // sees them, and bom only feeds the load error logs.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    text.erase(0, 3);
    bom = 1;
  }
  return true;
}

}  // namespace

// clearIdentity runs before load, so a load that fails early (no engine created) still leaves type
// -1 and the "none" texts.
ZRControllerScript::ZRControllerScript(std::string path, ZRDefineScriptFunctions define)
    : path_(std::move(path)), define_(define) {
  clearIdentity(-1);
  load(true);
}

ZRControllerScript::~ZRControllerScript() = default;

// With the ids back to 0 and the texts back to "none", every match* test is false, and type -1
// also keeps the script out of the SysEx search, which needs type 0.
void ZRControllerScript::clearIdentity(int type) {
  type_ = type;
  fileVersion_ = 0;
  friendlyName_ = "none";
  identity_ = Identity();
}

void ZRControllerScript::unload() {
  engine_.reset();
  // A file that cannot be queried gives an empty stamp; if it also could not be queried when the
  // script was switched off, both stamps are empty and the script stays off.
  if (switchedOff_ && fileStamp() != switchedOffStamp_) {
    switchedOff_ = false;
    ZRLOG("controller script '%s' has changed: it runs again", path_.c_str());
  }
}

std::string ZRControllerScript::fileStamp() const {
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  if (error) return {};
  const auto time = std::filesystem::last_write_time(path_, error);
  if (error) return {};
  // The result is only compared for equality, never parsed; an empty result means either query
  // failed.
  return std::to_string(size) + "/" + std::to_string(time.time_since_epoch().count());
}

bool ZRControllerScript::switchOffWhenOverran(const ZRJavaScript& engine) {
  if (!engine.overran()) return false;
  // The stamp is taken at the first overrun only, so later overruns do not move the reference the
  // file must differ from.
  if (!switchedOff_) {
    switchedOff_ = true;
    switchedOffStamp_ = fileStamp();
    ZRLOG(
        "error: controller script '%s' switched off: it ran longer than %.1f s (it runs again once the file "
        "has changed and the controllers are reloaded)",
        path_.c_str(), kScriptTimeLimitSeconds);
  }
  return true;
}

void ZRControllerScript::clear() {
  engine_.reset();
  path_.clear();
  clearIdentity(-1);
}

bool ZRControllerScript::load(bool firstLoad) {
  // The old engine goes first, so every failure path below leaves the script unloaded.
  engine_.reset();
  if (path_.empty()) return false;
  if (!firstLoad) ZRLOG("reloading script '%s'", path_.c_str());
  std::string text;
  int bom = 0;
  if (!readScriptFile(path_, text, bom)) {
    if (firstLoad) clearIdentity(-1);
    return false;
  }
  std::unique_ptr<ZRJavaScript> engine = ZRJavaScript::create(text);
  if (engine == nullptr) {
    ZRLOG("error - script object was not created ok BOM=%d '%s'", bom, path_.c_str());
    return false;
  }
  if (!engine->isOk()) {
    ZRLOG("error - script was not evaluated ok BOM=%d '%s'", bom, path_.c_str());
    // An evaluation that ran past the time limit switches the script off, on reloads too.
    switchOffWhenOverran(*engine);
    if (firstLoad) clearIdentity(-1);
    return false;
  }
  engine_ = std::move(engine);
  // engine_ is set before define_ runs, so the callback sees a loaded script.
  if (define_ != nullptr) define_(this);
  // Reloads stop here: the identity from the first load stays as it was.
  if (!firstLoad) return true;
  int version = -1;
  // Only version 1 is accepted; a missing function leaves version at -1 and fails the same way.
  if (!engine_->callFunctionGetResultAsInt("getLanguageVersion", 0, nullptr, version, -1, true) ||
      version != 1) {
    ZRLOG("error - js script getLanguageVersion: %d", version);
    switchOffWhenOverran(*engine_);
    engine_.reset();
    clearIdentity(-1);
    return false;
  }
  readIdentity();
  // An identity function that ran past the limit leaves nothing to trust: the script matches no device.
  if (switchOffWhenOverran(*engine_)) {
    engine_.reset();
    clearIdentity(-1);
    return false;
  }
  return true;
}

// Functions with count 1 get the single argument 1, the others none; 0 is passed as the fallback
// for numbers and "none" for texts. Each text is copied out of the one shared buffer right after
// its call, so that buffer serves every field.
void ZRControllerScript::readIdentity() {
  clearIdentity(kDeviceTypeMidi);
  ZRJavaScript& js = *engine_;
  const TJSParam one = TJSParam::ofInt(1);
  char text[kControllerIdentityBytes];
  auto number = [&](const char* name, int count, int& out) {
    js.callFunctionGetResultAsInt(name, count, count > 0 ? &one : nullptr, out, 0, true);
  };
  auto string = [&](const char* name, int count, std::string& out) {
    const bool got = js.callFunctionGetResultAsString(name, count, count > 0 ? &one : nullptr, text,
                                                      sizeof text, "none", true);
    out = text;
    return got;
  };
  number("getFileVersion", 0, fileVersion_);
  string("getControllerUserFriendlyName", 0, friendlyName_);
  std::string type = "midi";
  string("getControllerType", 0, type);
  // Only the spellings hid, HID and Hid select HID; any other text, hId included, leaves the
  // script MIDI.
  type_ = type == "hid" || type == "HID" || type == "Hid" ? kDeviceTypeHid : kDeviceTypeMidi;
  Identity& id = identity_;
  number("getSupportedMidiDeviceVID", 1, id.midiVid);
  number("getSupportedMidiDevicePID", 1, id.midiPid);
  number("getSupportedMidiDeviceVID2", 1, id.midiVid2);
  number("getSupportedMidiDevicePID2", 1, id.midiPid2);
  number("getSupportedHidDeviceVID", 1, id.hidVid);
  number("getSupportedHidDevicePID", 1, id.hidPid);
  number("getSupportedHidDeviceVID2", 1, id.hidVid2);
  number("getSupportedHidDevicePID2", 1, id.hidPid2);
  string("getSupportedHidDeviceName", 1, id.hidName);
  // A returned identity string counts even when empty: a prefix of every reply, it binds any device
  // that answers the identity request (a catch-all script).
  if (string("getSupportedMidiSysExIdString", 1, id.sysexId)) {
    // A second identity string that did not come back is set to "none" so it never matches; input
    // names are not read on this path and stay "none".
    if (!string("getSupportedMidiSysExIdString2", 1, id.sysexId2)) id.sysexId2 = "none";
    if (string("getSupportedMidiDeviceNameForOutput", 1, id.outputName)) {
      string("getSupportedMidiDeviceNameForOutput2", 1, id.outputName2);
    }
    return;
  }
  // Reached when the SysEx function gave no text: the field is set to "none", and the script is
  // identified by its MIDI port names instead.
  id.sysexId = "none";
  // The second name pair is read only when both first names came back.
  if (string("getSupportedMidiDeviceNameForInput", 1, id.inputName) &&
      string("getSupportedMidiDeviceNameForOutput", 1, id.outputName)) {
    string("getSupportedMidiDeviceNameForInput2", 1, id.inputName2);
    string("getSupportedMidiDeviceNameForOutput2", 1, id.outputName2);
  }
}

ZRJavaScript* ZRControllerScript::getScript() {
  return getScript(steadySeconds());
}

ZRJavaScript* ZRControllerScript::getScript(double nowSeconds) {
  if (switchedOff_) return nullptr;
  // A loaded engine is checked for an overrun on every fetch, so a call that ran too long switches
  // the script off before its next use.
  if (engine_ != nullptr) return switchOffWhenOverran(*engine_) ? nullptr : engine_.get();
  if (path_.empty()) {
    // failures_++ == 0 logs only the first attempt with an empty path.
    if (failures_++ == 0) ZRLOG("fatal error: could not reload script: empty filename");
    return nullptr;
  }
  // Retries are gated only after a failure; a script unloaded by a reconnect, with failures_ at 0,
  // reloads at once.
  if (failures_ > 0 && nowSeconds < retryAt_) return nullptr;
  if (load(false)) {
    failures_ = 0;
    return engine_.get();
  }
  ++failures_;
  // After the n-th failure in a row the pause is 2^(n-1) s, with the shift capped at 6 and the
  // result at 60: failures 1, 2 and 3 wait 1, 2 and 4 s, and from the 7th on 64 is cut to 60 s.
  const double pause = std::min(60.0, static_cast<double>(1 << std::min(failures_ - 1, 6)));
  retryAt_ = nowSeconds + pause;
  ZRLOG("fatal error: could not reload script '%s' (next try in %.0f s)", path_.c_str(), pause);
  return nullptr;
}

bool ZRControllerScript::matchesMIDI_USB(int vendorId, int productId) const {
  // Devices without ids (0) are matched by name or identity reply, never by a script's unset pair.
  if (vendorId <= 0 || productId <= 0) return false;
  // Unset script ids stay 0, which the check above already excludes, so an unset pair never
  // matches.
  return (vendorId == identity_.midiVid && productId == identity_.midiPid) ||
         (vendorId == identity_.midiVid2 && productId == identity_.midiPid2);
}

bool ZRControllerScript::matchesHID_USB(int vendorId, int productId) const {
  // A zero id on either side is refused, so scripts whose HID ids are unset (0) never match.
  if (vendorId == 0 || productId == 0) return false;
  return (vendorId == identity_.hidVid && productId == identity_.hidPid) ||
         (vendorId == identity_.hidVid2 && productId == identity_.hidPid2);
}

bool ZRControllerScript::matchesMIDI_sysexid(const std::string& identityHex) const {
  auto prefix = [&](const std::string& id) {
    // compare(0, id.size(), id) is a prefix test: id "0020" matches "00201F..." but not "002", and
    // an empty id matches every reply.
    return id != "none" && identityHex.compare(0, id.size(), id) == 0;
  };
  return prefix(identity_.sysexId) || prefix(identity_.sysexId2);
}

bool ZRControllerScript::matchesMIDI_nameInput(const std::string& name) const {
  // Name tests ignore case, so "Mixer" matches "MIXER"; script names that are empty or "none"
  // match nothing.
  auto same = [&](const std::string& n) { return isIdText(n) && strcasecmp(n.c_str(), name.c_str()) == 0; };
  return same(identity_.inputName) || same(identity_.inputName2);
}

bool ZRControllerScript::matchesMIDI_nameOutput(const std::string& name) const {
  auto same = [&](const std::string& n) { return isIdText(n) && strcasecmp(n.c_str(), name.c_str()) == 0; };
  return same(identity_.outputName) || same(identity_.outputName2);
}

int ZRControllerScripts::scanFolderForControllerScripts(const std::string& folder,
                                                        ZRDefineScriptFunctions define) {
  std::vector<std::string> names;
  std::error_code error;
  // Iteration stops quietly at the first filesystem error and keeps the names gathered so far; a
  // missing folder adds none.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // The suffix test is case-sensitive: "x.JS" is skipped.
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".js") != 0) continue;
    names.push_back(name);
  }
  // Sorting makes the table order, and with it every first-match search, independent of directory
  // order.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  int added = 0;
  for (const std::string& name : names) {
    // The limit counts the whole table, so when the user folder is scanned first, resource scripts
    // lose their places first once it fills.
    if (totalScripts() >= kMaxControllerScripts) {
      ZRLOG("controllers: more than %d scripts; '%s' and the rest are not loaded", kMaxControllerScripts,
            name.c_str());
      break;
    }
    auto script =
        std::make_unique<ZRControllerScript>((std::filesystem::path(folder) / name).string(), define);
    // The constructor loaded the engine to read the identity; only the identity is kept until a
    // controller needs the engine.
    script->unload();
    scripts_.push_back(std::move(script));
    ++added;
  }
  ZRLOG("controllers totalScripts=%d, folder='%s'", totalScripts(), folder.c_str());
  return added;
}

ZRControllerScript* ZRControllerScripts::at(int index) const {
  if (index < 0 || index >= totalScripts()) return nullptr;
  return scripts_[static_cast<size_t>(index)].get();
}

void ZRControllerScripts::unloadAll() {
  for (auto& s : scripts_) s->unload();
}

// A function-local static, built on the first call.
ZRControllerScripts& controllerScripts() {
  static ZRControllerScripts table;
  return table;
}
