#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace orvel_test {
namespace {

using Clock = std::chrono::steady_clock;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// True once the server of display number n answers a connection on its local socket (the abstract name
// first, as Xlib tries it, then the file).
bool accepts(int n) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
  for (bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.c_str(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    if (connected) return true;
  }
  return false;
}

bool waitForExit(pid_t pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return false;
}

// One attempt on display number n: the server's pid once it wrote its number and accepts clients, -1
// otherwise (the server, if any, is gone again).
pid_t tryStart(int n, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string display = ":" + std::to_string(n);
  const std::string fd = std::to_string(fds[1]);
  // -noreset: left to itself the server resets whenever its last client leaves (a screenshot, a key
  // press) and turns away a client that connects meanwhile.
  std::vector<std::string> argv = {"Xvfb",    display, "-displayfd", fd,          "-noreset",
                                   "-screen", "0",     screen,       "-nolisten", "tcp"};
  std::vector<char*> argp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  // The number arrives once the server listens; a server that lost the number to another ends instead.
  std::string written;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && written.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    written.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  bool ready = written.find('\n') != std::string::npos && std::atoi(written.c_str()) == n;
  if (ready) {
    const auto connectDeadline = Clock::now() + std::chrono::seconds(5);
    while (!(ready = accepts(n)) && Clock::now() < connectDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ready) return pid;
  kill(pid, SIGTERM);
  if (!waitForExit(pid, 5000)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return -1;
}

}  // namespace

XServer startPrivateXServer(const std::string& screen) {
  std::mt19937 random(static_cast<unsigned>(getpid()) * 2654435761u ^
                      static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> numbers(1000, 30000);
  XServer server;
  for (int attempt = 0; attempt < 6 && server.name.empty(); ++attempt) {
    const int n = numbers(random);
    if (exists("/tmp/.X" + std::to_string(n) + "-lock") || exists("/tmp/.X11-unix/X" + std::to_string(n)))
      continue;
    const pid_t pid = tryStart(n, screen);
    if (pid > 0) server = {pid, ":" + std::to_string(n)};
  }
  return server;
}

void stopPrivateXServer(XServer& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  if (!waitForExit(server.pid, 5000)) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
  }
  server = {};
}

}  // namespace orvel_test
