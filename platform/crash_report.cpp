#include "platform/crash_report.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

struct FaultSignal {
  int number;
  const char* name;
};

constexpr FaultSignal kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"},
};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kMaxFrames = 64;

struct sigaction previousActions[kSignalCount];
std::atomic<bool> installed{false};
std::atomic<bool> reporting{false};

void writeText(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// value in the base (10 or 16), without allocation.
void writeNumber(uintptr_t value, unsigned base) {
  char digits[2 + 2 * sizeof value + 1];
  char* p = digits + sizeof digits;
  *--p = '\0';
  do {
    *--p = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  if (base == 16) {
    *--p = 'x';
    *--p = '0';
  }
  writeText(p);
}

void onFault(int number, siginfo_t* info, void*) {
  int index = 0;
  while (index < kSignalCount && kSignals[index].number != number) ++index;
  // A second fault while reporting (in another thread, or in the report itself) goes straight on.
  if (index < kSignalCount && !reporting.exchange(true)) {
    writeText("\n*** fatal signal ");
    writeNumber(static_cast<uintptr_t>(number), 10);
    writeText(" (");
    writeText(kSignals[index].name);
    writeText(") at address ");
    writeNumber(reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr), 16);
    writeText(", thread ");
    writeNumber(static_cast<uintptr_t>(gettid()), 10);
    writeText("; the faulting thread's stack:\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    writeText("*** end of the stack\n");
  }
  // The handler before this one, or the default action, takes the signal: raised now, it is delivered as
  // soon as this handler returns (a fault of an instruction would otherwise come again from it).
  if (index < kSignalCount) sigaction(number, &previousActions[index], nullptr);
  raise(number);
}

}  // namespace

bool installCrashReport() {
  if (installed.exchange(true)) return true;
  // The first call loads the unwinder, which allocates: done here, not in the handler.
  void* frames[4];
  backtrace(frames, 4);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = &onFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  bool ok = true;
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i].number, &action, &previousActions[i]) != 0) ok = false;
  }
  return ok;
}
