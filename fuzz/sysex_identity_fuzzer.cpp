// SysEx messages as a controller's MIDI input hands them over: any bytes. An identity reply gives the
// hexadecimal text of at most kMaxSysexIdentityBytes bytes from byte 5 on; it is matched against a script
// with an identity string and a catch-all script with an empty one, which matches every reply.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "controllers/zr_controller_script.h"
#include "controllers/zr_hardware_controller.h"
#include "fuzz_support.h"

namespace {

std::unique_ptr<ZRControllerScript> scriptWithIdentity(const char* identity) {
  char path[] = "/tmp/orvel-fuzz-sysex-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  const std::string text = std::string(
                               "function getLanguageVersion() { return 1; }\n"
                               "function getSupportedMidiSysExIdString(n) { return '") +
                           identity + "'; }\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  auto script = written ? std::make_unique<ZRControllerScript>(path, nullptr) : nullptr;
  std::remove(path);
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto pad = scriptWithIdentity("00206B");
  static const auto any = scriptWithIdentity("");
  std::string identity;
  const bool reply = sysexIdentityReply(data, static_cast<int>(size), identity);
  if (!reply) {
    orvel_fuzz::fuzzCheck(identity.empty(), "a message that is no reply has an identity");
    return 0;
  }
  const size_t bytes = std::min(size - 5, static_cast<size_t>(kMaxSysexIdentityBytes));
  orvel_fuzz::fuzzCheck(identity.size() == 2 * bytes, "the identity text has two digits a byte");
  for (const char c : identity) {
    orvel_fuzz::fuzzCheck((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "upper-case hexadecimal only");
  }
  if (any != nullptr)
    orvel_fuzz::fuzzCheck(any->matchesMIDI_sysexid(identity), "the catch-all missed a reply");
  if (pad != nullptr) {
    orvel_fuzz::fuzzCheck(pad->matchesMIDI_sysexid(identity) == (identity.rfind("00206B", 0) == 0),
                          "an identity string matches by prefix");
  }
  return 0;
}
