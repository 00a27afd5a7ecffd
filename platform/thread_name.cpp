/*
 * Keeps a per-thread copy of up to 63 bytes of a thread's name and gives the kernel a 15-byte
 * prefix, both cut so that no UTF-8 sequence is split. Thread ids are read from /proc/self/task
 * and sorted, so a list taken before a library call can be binary-searched after it. Threads
 * missing from that list whose kernel name still equals the caller's or the program's short name
 * are renamed by writing their comm file.
 */
#include "platform/thread_name.h"

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Room for 63 name bytes plus the terminating NUL.
constexpr std::size_t kStoredNameBytes = 64;
// The kernel's name limit without its NUL. Buffers below add one byte for the NUL, or two so that
// an fgets line of 15 bytes plus its newline fits.
constexpr std::size_t kKernelNameBytes = 15;

thread_local char storedName[kStoredNameBytes] = {0};

// The longest prefix of at most limit bytes that does not split a UTF-8 sequence.
std::size_t utf8Prefix(const char* text, std::size_t length, std::size_t limit) {
  if (length <= limit) return length;
  // Example: 14 ASCII bytes then é (0xC3 0xA9) with limit 15. text[15] is 0xA9, a continuation
  // byte, so n drops to 14. There 0xC3 leads, so 14 bytes are kept.
  std::size_t n = limit;
  // Step back over continuation bytes so the cut lands before a lead byte.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

bool platformSetCurrentThreadName(const char* fullName) {
  if (fullName == nullptr || fullName[0] == '\0') {
    storedName[0] = '\0';
    return true;
  }
  const std::size_t length = std::strlen(fullName);
  const std::size_t stored = utf8Prefix(fullName, length, kStoredNameBytes - 1);
  std::memcpy(storedName, fullName, stored);
  storedName[stored] = '\0';

  char kernelName[kKernelNameBytes + 1];
  const std::size_t kernel = utf8Prefix(fullName, length, kKernelNameBytes);
  std::memcpy(kernelName, fullName, kernel);
  kernelName[kernel] = '\0';
  // Only the kernel's answer decides the result; storedName was already written above.
  return pthread_setname_np(pthread_self(), kernelName) == 0;
}

const char* platformCurrentThreadName() {
  return storedName[0] != '\0' ? storedName : nullptr;
}

namespace {

std::string taskFile(int tid) {
  return "/proc/self/task/" + std::to_string(tid) + "/comm";
}

std::string kernelNameOf(int tid) {
  char name[kKernelNameBytes + 2] = {0};
  FILE* file = std::fopen(taskFile(tid).c_str(), "r");
  if (file == nullptr) return {};
  if (std::fgets(name, sizeof name, file) == nullptr) name[0] = '\0';
  std::fclose(file);
  name[std::strcspn(name, "\n")] = '\0';
  return name;
}

}  // namespace

std::vector<int> platformProcessThreadIds() {
  std::vector<int> ids;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return ids;
  while (const dirent* entry = readdir(tasks)) {
    const int tid = std::atoi(entry->d_name);
    if (tid > 0) ids.push_back(tid);
  }
  closedir(tasks);
  std::sort(ids.begin(), ids.end());
  return ids;
}

int platformNameThreadsStartedSince(const std::vector<int>& before, const char* label) {
  char own[kKernelNameBytes + 2] = {0};
  prctl(PR_GET_NAME, own);
  const std::string program = std::string(program_invocation_short_name).substr(0, kKernelNameBytes);
  char kernelName[kKernelNameBytes + 1];
  const std::size_t kernel = utf8Prefix(label, std::strlen(label), kKernelNameBytes);
  std::memcpy(kernelName, label, kernel);
  kernelName[kernel] = '\0';
  int named = 0;
  for (const int tid : platformProcessThreadIds()) {
    // binary_search needs before sorted, as platformProcessThreadIds returns it.
    if (std::binary_search(before.begin(), before.end(), tid)) continue;
    const std::string name = kernelNameOf(tid);
    if (name != own && name != program) continue;
    FILE* file = std::fopen(taskFile(tid).c_str(), "w");
    if (file == nullptr) continue;
    if (std::fputs(kernelName, file) >= 0) ++named;
    std::fclose(file);
  }
  return named;
}
