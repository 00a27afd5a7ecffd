// The crash report: a process that dies of a fault leaves the signal and its stack on standard error, and
// still ends by that signal.

#include "platform/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

// Under a sanitizer the handler before the report is the sanitizer's, which ends the process its own way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHandlers = true;
#else
constexpr bool kSanitizerHandlers = false;
#endif

bool endedBy(int number, int status) {
  if (kSanitizerHandlers) return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == number;
}

// Out of line, so that the stack has a frame of this test program below the handler's.
[[gnu::noinline]] void dieOf(int number) {
  if (number == SIGABRT) std::abort();
  raise(number);
}

TEST(CrashReportDeathTest, AFaultReportsItsSignalAndStackAndEndsTheProcessByIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int number;
    const char* report;
  } cases[] = {
      {SIGSEGV, "fatal signal 11 \\(SIGSEGV\\)"},
      {SIGBUS, "fatal signal 7 \\(SIGBUS\\)"},
      {SIGFPE, "fatal signal 8 \\(SIGFPE\\)"},
      {SIGABRT, "fatal signal 6 \\(SIGABRT\\)"},
  };
  for (const auto& c : cases) {
    // The report, then frames of this program (its module's name on a frame line), then the report's end.
    const std::string expected =
        std::string(c.report) + ".*the faulting thread's stack:.*test_platform.*end of the stack";
    EXPECT_EXIT(
        {
          installCrashReport();
          dieOf(c.number);
        },
        [&c](int status) { return endedBy(c.number, status); }, expected)
        << c.report;
  }
}

TEST(CrashReport, InstallingTwiceKeepsOneReport) {
  EXPECT_TRUE(installCrashReport());
  EXPECT_TRUE(installCrashReport());
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &now), 0);
  EXPECT_NE(now.sa_flags & SA_SIGINFO, 0);
  // Left as the test program had it: the default action.
  signal(SIGSEGV, SIG_DFL);
  signal(SIGBUS, SIG_DFL);
  signal(SIGILL, SIG_DFL);
  signal(SIGFPE, SIG_DFL);
  signal(SIGABRT, SIG_DFL);
}

}  // namespace
