#pragma once
// CPU time of another process and of its threads, read from /proc (user plus system time), how often
// each thread has woken, and the machine's load average: the idle-window test and the window benchmarks
// measure the running program with them, and tests watch their own process's threads rest.
//
// Threads: plain functions; any thread.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace orvel_test {

// User plus system CPU seconds so far of the process or thread whose /proc stat file this is; negative
// when it cannot be read. name gets the command or thread name.
inline double cpuSecondsOfStat(const std::string& statPath, std::string* name = nullptr) {
  std::ifstream stat(statPath);
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // Fields after the name (which may hold spaces) start after its closing parenthesis.
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return -1;
  if (name) *name = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double processCpuSecondsOf(pid_t pid) {
  return cpuSecondsOfStat("/proc/" + std::to_string(pid) + "/stat");
}

// CPU seconds so far of each thread of the process, by thread id, with its name.
inline std::map<std::string, std::pair<std::string, double>> threadCpuSecondsOf(pid_t pid) {
  std::map<std::string, std::pair<std::string, double>> threads;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string name;
    const double seconds = cpuSecondsOfStat(task.path().string() + "/stat", &name);
    if (seconds >= 0) threads[task.path().filename().string()] = {name, seconds};
  }
  return threads;
}

// Voluntary plus involuntary context switches so far of the thread whose /proc status file this is: one
// each time it went to sleep or was put aside. A thread blocked in a wait adds none, so on a virtual
// machine, where a wake-up costs more than a short task, this is what an idle thread costs. Negative when
// it cannot be read; name gets the thread's name as the kernel keeps it (at most 15 bytes).
inline long long contextSwitchesOfStatus(const std::string& statusPath, std::string* name = nullptr) {
  std::ifstream status(statusPath);
  std::string line;
  long long switches = 0;
  int found = 0;
  while (std::getline(status, line)) {
    if (name && line.rfind("Name:", 0) == 0) {
      const size_t start = line.find_first_not_of(" \t", 5);
      *name = start == std::string::npos ? std::string() : line.substr(start);
    }
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      if (line.rfind(key, 0) == 0) {
        switches += std::strtoll(line.c_str() + std::strlen(key), nullptr, 10);
        ++found;
      }
    }
  }
  return found == 2 ? switches : -1;
}

// The context switches so far of each thread of the process, by thread id, with its name.
inline std::map<std::string, std::pair<std::string, long long>> threadContextSwitchesOf(pid_t pid) {
  std::map<std::string, std::pair<std::string, long long>> threads;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string name;
    const long long switches = contextSwitchesOfStatus(task.path().string() + "/status", &name);
    if (switches >= 0) threads[task.path().filename().string()] = {name, switches};
  }
  return threads;
}

// The context switches so far of this process's threads named name (compared as the kernel keeps it,
// its first 15 bytes), added up; -1 when no thread has that name.
inline long long contextSwitchesOfOwnThreadsNamed(const std::string& name) {
  const std::string kept = name.substr(0, 15);
  long long sum = -1;
  for (const auto& [tid, thread] : threadContextSwitchesOf(getpid())) {
    if (thread.first == kept) sum = std::max(sum, 0LL) + thread.second;
  }
  return sum;
}

// Whether this process's threads named name (there must be some: a thread just started may not have its
// name yet) go through a whole window without waking, trying window after window until bound has passed:
// threads that rest pass in their first window at rest, threads that look every so often (more often than
// the window) never do.
inline bool ownThreadsNamedRest(const std::string& name,
                                std::chrono::milliseconds window = std::chrono::milliseconds(1000),
                                std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  long long before = contextSwitchesOfOwnThreadsNamed(name);
  for (;;) {
    std::this_thread::sleep_for(window);
    const long long after = contextSwitchesOfOwnThreadsNamed(name);
    if (before >= 0 && after == before) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    before = after;
  }
}

// The one-minute load average (0 when unknown).
inline double loadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

}  // namespace orvel_test
