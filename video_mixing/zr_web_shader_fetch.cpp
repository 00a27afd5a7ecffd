/*
 * Turns a shader's web address into a translated shader file stored in the Shaders folder.
 * shaderIdFromAddress gives the id, or flags an API address, which is then requested as it is.
 * fetchAndConvertWebShader builds the https request, fetches it within time and size limits, and
 * sorts the JSON body with parseShaderServiceReply. It then writes the compatibility header plus
 * the code to a temporary file for this import, runs the external translator on it, and commits
 * the output under convertedShaderFileName. The service settings are one static copy guarded by
 * its own mutex. Each failure returns a result whose message is meant for the user.
 */
#include "video_mixing/zr_web_shader_fetch.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

#include "common/zr_atomic_file_writer.h"
#include "common/zr_cjson.h"
#include "common/zr_curl.h"
#include "common/zr_https_url.h"
#include "common/zr_logging.h"
#include "platform/process_spawn.h"
#include "video_mixing/zr_shader_compat_header.h"

namespace {

// Function-local statics are built on first use, so the lock and the setting exist whenever set or
// get is first called.
std::mutex& serviceLock() {
  static std::mutex lock;
  return lock;
}

ZRWebShaderService& serviceSetting() {
  static ZRWebShaderService service;
  return service;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Each byte outside letters, digits, "-" and "_" becomes two hex digits, e.g. space 0x20 gives
// "%20" and "." 0x2E gives "%2E".
std::string percentEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Dots too: an id of ".." must not become a step up the request's path.
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool executable(const std::string& path) {
  // access with X_OK checks execute permission for the real user; an empty path is rejected before
  // the call.
  return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::string executableFolder() {
  char buffer[PATH_MAX];
  // readlink does not null-terminate, so the string is built from the returned length, and one
  // byte is kept spare; "/opt/app/prog" yields "/opt/app/" with the trailing slash kept.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Writes both parts back to back; the stream state after close reflects any failed write or close.
bool writeWhole(const std::string& path, const std::string& a, const std::string& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(a.data(), static_cast<std::streamsize>(a.size()));
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  out.close();
  return static_cast<bool>(out);
}

// Failure results keep ok false and an empty entry.
ZRWebShaderResult failure(const std::string& message) {
  ZRWebShaderResult result;
  result.message = message;
  return result;
}

}  // namespace

void setWebShaderService(const ZRWebShaderService& service) {
  std::lock_guard guard(serviceLock());
  serviceSetting() = service;
}

// Returns a copy, so callers use the settings without holding the lock.
ZRWebShaderService webShaderService() {
  std::lock_guard guard(serviceLock());
  return serviceSetting();
}

ZRShaderServiceReply parseShaderServiceReply(const char* data, size_t size) {
  ZRShaderServiceReply reply;
  // Null, empty, unparsable or non-object input all stay NotJson.
  if (data == nullptr || size == 0) return reply;
  const ZRCJson root = ZRCJson::parse(std::string_view(data, size));
  if (!root || !cJSON_IsObject(root.get())) return reply;
  // The presence of an "Error" member wins over any Shader content in the same answer.
  if (cjsonMember(root.get(), "Error") != nullptr) {
    reply.kind = ZRShaderServiceReply::ServiceError;
    cjsonText(root.get(), "Error", reply.error);
    return reply;
  }
  const cJSON* shader = cjsonMember(root.get(), "Shader");
  // The name is optional: its lookup result is ignored, unlike the code's below.
  cjsonText(cjsonMember(shader, "info"), "name", reply.name);
  const cJSON* passes = cjsonMember(shader, "renderpass");
  // Only the first render pass's code is used.
  const cJSON* first = cJSON_IsArray(passes) ? cJSON_GetArrayItem(passes, 0) : nullptr;
  if (!cjsonText(first, "code", reply.code)) {
    reply.kind = ZRShaderServiceReply::NoCode;
    return reply;
  }
  reply.kind = ZRShaderServiceReply::Shader;
  return reply;
}

std::string shaderIdFromAddress(const std::string& address, bool* apiAddress) {
  if (apiAddress != nullptr) *apiAddress = false;
  if (address.find("/api/") != std::string::npos) {
    if (apiAddress != nullptr) *apiAddress = true;
    return "";
  }
  std::string path = address.substr(0, address.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(slash + 1);
}

// Example: id "a.b/c" gives "st-a_b_c.frag".
std::string convertedShaderFileName(const std::string& id) {
  std::string name = "st-";
  for (unsigned char c : id) name += isUnreserved(c) ? static_cast<char>(c) : '_';
  return name + ".frag";
}

std::string findShaderTranslator(const ZRWebShaderService& service) {
  // A configured translator is final: when it is not executable, "" is returned and no search
  // follows.
  if (!service.translator.empty()) return executable(service.translator) ? service.translator : "";
  const std::string beside = executableFolder() + "translate";
  if (executable(beside)) return beside;
  const char* pathVariable = getenv("PATH");
  const std::string folders = pathVariable != nullptr ? pathVariable : "";
  size_t start = 0;
  // The "<=" bound also visits the entry after a final colon; "/usr/bin:" visits "/usr/bin" and
  // then "", and the loop ends once start passes the end.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // Only absolute folders: a relative one (".", an empty entry, "bin") would run a "translate" from
    // whatever folder the program was started in.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/translate";
      if (executable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

ZRWebShaderResult fetchAndConvertWebShader(const std::string& address, const ZRString& shadersFolder,
                                           const ZRWebShaderService& service) {
  // Any address that does not contain "http" anywhere is treated as a local file.
  if (address.find("http") == std::string::npos) {
    ZRLOG("st: warning: currently not supporting local files");
    return failure("warning: currently not supporting local shader files");
  }
  bool api = false;
  const std::string id = shaderIdFromAddress(address, &api);
  std::string request;
  // An API address yields an empty id, so its import stops at the empty-id check once the reply
  // has been parsed.
  if (api) {
    request = address;
  } else {
    request =
        service.base + "/api/v1/shaders/" + percentEncoded(id) + "?key=" + percentEncoded(service.accessKey);
  }
  // The check applies to the final request, so a configured base that is not https is refused too.
  if (!isHttpsUrl(request)) {
    ZRLOG("st: error: only https addresses are fetched");
    return failure("error: only https addresses are supported");
  }

  ZRLOG("st: fetching shader '%s'", id.c_str());
  ZRCurl curl;
  // Limits the transfer to https with the given certificates, and caps its time and reply size.
  curl.setHttpsOnly(service.caFile);
  curl.setTransferLimits(service.transferTimeoutSeconds, service.maxReplyBytes, nullptr);
  const int transfer =
      curl.Fetch(request, nullptr, HttpOperationGet, "", false, service.connectTimeoutSeconds, false, false);
  // The numbered messages tell the stages apart: (1) transfer, (2) not JSON, (3) service error,
  // (4) no code.
  if (transfer != 0 || curl.ContentSize() == 0) {
    ZRLOG("st: error: shader request failed (transfer result %d)", transfer);
    return failure("error: cannot get shader from server (1)");
  }
  if (curl.HttpStatus() != 200) {
    ZRLOG("st: error: the server answered with status %d", curl.HttpStatus());
    return failure("error: cannot get shader from server (HTTP " + std::to_string(curl.HttpStatus()) + ")");
  }
  const std::string body = curl.Content();
  const ZRShaderServiceReply reply = parseShaderServiceReply(body.data(), body.size());
  switch (reply.kind) {
    case ZRShaderServiceReply::NotJson:
      ZRLOG("st: error: failed to parse JSON response data");
      return failure("error: cannot get shader from server (2)");
    case ZRShaderServiceReply::ServiceError: {
      std::string message = "error: cannot get shader from server (3)";
      if (!reply.error.empty()) {
        ZRLOG("st: server returned error: '%s' ", reply.error.c_str());
        message = "error: '" + reply.error + "'";
      }
      return failure(message + " - shader not available / not public");
    }
    case ZRShaderServiceReply::NoCode:
      ZRLOG("st: error cannot get 'code' from JSON");
      return failure("error: cannot get shader from server (4)");
    case ZRShaderServiceReply::Shader:
      break;
  }
  if (id.empty()) {
    ZRLOG("st: cannot add shader to list");
    return failure("error: cannot add shader to list");
  }

  // Each import has a temporary of its own, named so that the writers' clean-up removes what a crash
  // leaves behind.
  static std::atomic<unsigned> imports{0};
  // The folder must end in "/", because file names are appended to it directly.
  const std::string folder = shadersFolder.utf8();
  const std::string temporary =
      ZRAtomicFileWriter::temporaryPathFor(folder + "_temp.frag", "import" + std::to_string(++imports));
  if (!writeWhole(temporary, shaderCompatibilityHeader(), reply.code)) {
    std::remove(temporary.c_str());
    ZRLOG("st: cannot write shader to file");
    return failure("error: cannot write shader to file");
  }
  const std::string translator = findShaderTranslator(service);
  if (translator.empty()) {
    std::remove(temporary.c_str());
    ZRLOG("st: error: the shader translator \"translate\" was found neither beside the program nor on PATH");
    return failure("error: the shader translator is not installed");
  }
  std::string converted;
  int exitCode = -1;
  // The translator's output is captured in converted, bounded by maxTranslatedBytes and
  // translatorTimeoutMs.
  const PlatformRunResult run =
      platformRunProgram({translator, "-s=w", "-b=g", "-o", temporary}, service.translatorTimeoutMs,
                         service.maxTranslatedBytes, converted, &exitCode);
  // The temporary file is removed before the result is checked, so it goes on every outcome.
  std::remove(temporary.c_str());
  if (run != PlatformRunResult::Exited || exitCode != 0 || converted.empty()) {
    ZRLOG("st: error: the shader translator failed (%s, exit status %d)",
          run == PlatformRunResult::NotStarted      ? "not started"
          : run == PlatformRunResult::TimedOut      ? "timed out"
          : run == PlatformRunResult::OutputTooLong ? "too much output"
                                                    : "ended",
          exitCode);
    return failure("error: the shader could not be converted");
  }
  // The search resumes after each replaced four characters, e.g. "######" becomes "////##".
  for (size_t at = converted.find("####"); at != std::string::npos; at = converted.find("####", at + 4))
    converted.replace(at, 4, "////");

  const std::string fileName = convertedShaderFileName(id);
  // Both open and commit must succeed; either failing gives the write error.
  ZRAtomicFileWriter writer(ZRString(folder + fileName));
  std::ofstream out;
  bool written = writer.open(out);
  if (written) {
    out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
    written = writer.commit(out);
  }
  if (!written) {
    ZRLOG("st: cannot write converted shader to file");
    return failure("error: cannot write converted shader to file");
  }
  ZRWebShaderResult result;
  result.ok = true;
  result.message = "success";
  // A shader without a name is listed under its id.
  result.entry = {ZRString(reply.name.empty() ? id : reply.name), ZRString(id), ZRString(fileName)};
  return result;
}
