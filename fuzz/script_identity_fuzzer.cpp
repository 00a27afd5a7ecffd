// The controller script loader's identity probe: any bytes as a script file (byte-order mark, zero bytes,
// over-long text, top-level code that throws or never ends), or, with the first byte odd, as the values
// the identity functions return (texts of any bytes, cut at 127 bytes on a character boundary). Whatever
// the script, the identity is well formed: a type of -1, 0 or 1 (-1: every text "none"), texts within
// their fields, and a script with a SysEx identity string has no input names.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controllers/zr_controller_script.h"
#include "fuzz_support.h"

namespace {

// A JavaScript string literal holding every byte as a character (\xNN).
std::string literal(const uint8_t* data, size_t size) {
  std::string out = "'";
  char escape[5];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(escape, sizeof escape, "\\x%02X", data[i]);
    out += escape;
  }
  return out + "'";
}

// A script whose identity functions return the pieces of data between zero bytes, in contract order.
std::string identityScript(const uint8_t* data, size_t size) {
  static const char* const kFunctions[] = {
      "getControllerUserFriendlyName",       "getControllerType",
      "getSupportedHidDeviceName",           "getSupportedMidiSysExIdString",
      "getSupportedMidiSysExIdString2",      "getSupportedMidiDeviceNameForInput",
      "getSupportedMidiDeviceNameForOutput", "getSupportedMidiDeviceNameForInput2",
      "getSupportedMidiDeviceNameForOutput2"};
  std::string text = "function getLanguageVersion() { return 1; }\n";
  size_t start = 0;
  for (const char* name : kFunctions) {
    if (start > size) break;
    size_t end = start;
    while (end < size && data[end] != 0) ++end;
    text += std::string("function ") + name + "(n) { return " + literal(data + start, end - start) + "; }\n";
    start = end + 1;
  }
  return text;
}

// Within its field and not ending inside a UTF-8 sequence.
bool wellFormed(const std::string& text) {
  if (text.size() >= static_cast<size_t>(kControllerIdentityBytes)) return false;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvel_fuzz::FuzzInput in(data, size);
  const bool values = (in.byte() & 1) != 0;
  const std::string text = values ? identityScript(in.data(), in.size())
                                  : std::string(reinterpret_cast<const char*>(in.data()), in.size());
  char path[] = "/tmp/orvel-fuzz-script-XXXXXX.js";
  const int fd = mkstemps(path, 3);
  if (fd < 0) return 0;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (written) {
    ZRControllerScript script(path, nullptr);
    const int type = script.getDeviceType();
    orvel_fuzz::fuzzCheck(type >= -1 && type <= 1, "a device type outside -1..1");
    const ZRControllerScript::Identity& id = script.identity();
    for (const std::string* t : {&script.getFriendlyName(), &id.sysexId, &id.sysexId2, &id.inputName,
                                 &id.inputName2, &id.outputName, &id.outputName2, &id.hidName}) {
      orvel_fuzz::fuzzCheck(wellFormed(*t), "an identity text over its field or cut inside a character");
      if (type == -1) orvel_fuzz::fuzzCheck(*t == "none", "a refused script kept an identity text");
    }
    if (id.sysexId != "none") {
      orvel_fuzz::fuzzCheck(id.inputName == "none" && id.inputName2 == "none",
                            "a SysEx identity script has input names");
    }
  }
  std::remove(path);
  return 0;
}
