// Every thread of the running program has a name of its own, so that a look at the system's thread list
// (top, a profiler) tells what costs what: the program's own threads, the JACK client library's threads
// (with a JACK server on the machine: the sound system's client, the sound device's, the MIDI client's)
// and the GL driver's workers. A thread left unnamed shows as the program itself.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/sanitizer_build.h"
#include "support/display_required.h"
#include "support/jack_dummy_server.h"
#include "support/jack_midi_peer.h"
#include "support/orvel_child_process.h"
#include "support/test_support.h"
#include "support/wait_bounds.h"

namespace {

const int kStartTimeoutMs = orvel_test::scaledBound(60000);
const int kStopTimeoutMs = orvel_test::scaledBound(30000);

std::vector<std::string> threadNamesOf(pid_t pid) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line)) names.push_back(line);
  }
  return names;
}

TEST(ProgramThreads, EveryThreadHasANameOtherThanTheProgramsWithAJackServerRunning) {
  if (std::getenv("DISPLAY") == nullptr) {
    ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  }
  orvel_test::JackDummyServer server(44100, 1024);
  if (!server.running()) GTEST_SKIP() << "no JACK server can run here: " << server.failure();
  orvel_test::PrivateDisplay display("1280x720x24");
  if (display.name().empty()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no Xvfb";
  orvel_test::TempDir dir;
  const std::string home = dir.file("home"), work = dir.file("work");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  orvel_test::OrvelRun run(ORVEL_BINARY, home, work, dir.file("run.log"), display.name());
  ASSERT_TRUE(run.waitForLog("GUI tick running", kStartTimeoutMs)) << run.log();
  const std::string program = std::filesystem::path(ORVEL_BINARY).filename().string().substr(0, 15);
  const auto unnamedIn = [&](const std::vector<std::string>& names) {
    std::string unnamed;
#if defined(ORVEL_BUILD_UNDER_TSAN)
    // ThreadSanitizer's own background thread starts with the program's first thread, under its name.
    bool sanitizers = true;
#else
    bool sanitizers = false;
#endif
    for (const std::string& name : names) {
      if (name != program) continue;
      if (sanitizers) {
        sanitizers = false;
        continue;
      }
      unnamed += " " + name;
    }
    return unnamed;
  };
  // A thread just started names itself a moment later: one that stays unnamed for seconds never will.
  std::vector<std::string> names;
  orvel_test::waitFor(orvel_test::scaledBound(10000), [&] {
    names = threadNamesOf(run.pid());
    return unnamedIn(names).empty();
  });
  run.signal(SIGTERM);
  EXPECT_EQ(run.waitForExit(kStopTimeoutMs), 0);
  ASSERT_FALSE(names.empty());
  std::string all;
  int jack = 0;
  for (const std::string& name : names) {
    all += " [" + name + "]";
    if (name.rfind("jack-", 0) == 0) ++jack;
  }
  EXPECT_EQ(unnamedIn(names), "") << "threads named as the program, among" << all;
  // The JACK threads are there to be named: the sound system and the MIDI client reached the server.
  EXPECT_GT(jack, 0) << all;
}

}  // namespace
