#pragma once
// CPU time of another process and of its threads, read from /proc (user plus system time), and the
// machine's load average: the idle-window test and the window benchmarks measure the running program
// with them.
//
// Threads: plain functions; any thread.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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
