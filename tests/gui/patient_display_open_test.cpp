/*
 * Tests the bounded wait for an X display. One test asks for a display number that no server holds
 * and expects the wait to fail only after its bound, with the display's name in the reason. The
 * other starts Xvfb on a free number a second after the wait begins and expects the wait to open
 * it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/display_wait.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A display number no server holds now.
int freeDisplayNumber() {
  std::mt19937 random(std::random_device{}());
  for (;;) {
    // Numbers are drawn from 30000 to 49999. The loop returns the first number that has neither a
    // lock file nor a socket under /tmp, and it keeps drawing until such a number comes up.
    const int n = 30000 + static_cast<int>(random() % 20000);
    if (!exists("/tmp/.X" + std::to_string(n) + "-lock") && !exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return n;
  }
}

TEST(DisplayWait, AMissingDisplayFailsWithItsNameAfterTheBound) {
  const std::string name = ":" + std::to_string(freeDisplayNumber());
  const auto start = std::chrono::steady_clock::now();
  const orvel_test::DisplayConnection connection = orvel_test::openDisplayPatiently(name, 300ms);
  EXPECT_EQ(connection.display, nullptr);
  // The elapsed time must reach the 300 ms bound; a failure that arrives sooner means the wait
  // gave up early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_NE(connection.why.find("XOpenDisplay(\"" + name + "\") failed"), std::string::npos)
      << connection.why;
}

// The display appears only a second after the start asked for it: the start waits for it.
TEST(DisplayWait, ADisplayThatAppearsLateIsOpened) {
  const int n = freeDisplayNumber();
  const std::string name = ":" + std::to_string(n);
  pid_t server = -1;
  std::thread starter([&] {
    std::this_thread::sleep_for(1s);
    std::string program = "Xvfb", display = name, a = "-noreset", b = "-nolisten", c = "tcp";
    char* argv[] = {program.data(), display.data(), a.data(), b.data(), c.data(), nullptr};
    // A failed spawn resets server to -1, so the check after join skips the test instead of
    // signalling or waiting on an unset pid.
    if (posix_spawnp(&server, "Xvfb", nullptr, nullptr, argv, environ) != 0) server = -1;
  });
  const orvel_test::DisplayConnection connection = orvel_test::openDisplayPatiently(name, 60s);
  starter.join();
  if (server < 0) GTEST_SKIP() << "Xvfb could not be started";
  // WNOHANG reaps the server only if it has already exited. A server that died is therefore never
  // sent SIGTERM, and one still running is terminated and then reaped below.
  const bool serverDied = waitpid(server, nullptr, WNOHANG) == server;
  if (connection.display != nullptr) XCloseDisplay(connection.display);
  if (!serverDied) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  // Another program may have taken the number between the draw and the server's start.
  if (serverDied && connection.display == nullptr) GTEST_SKIP() << "the display number was taken meanwhile";
  EXPECT_NE(connection.display, nullptr) << connection.why;
}

}  // namespace
