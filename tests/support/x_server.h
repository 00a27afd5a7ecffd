#pragma once
// A private X server (Xvfb) for tests and benchmarks that run programs or windows of their own.
//
// Xvfb left to choose its own display number takes the lowest free one, which is very often the number
// a server of a parallel test gave up a moment before. A server still shutting down can then remove the
// socket the new one just made, and a program started on the new display finds nothing to talk to
// ("Unable to initialize GTK+"). So the number is drawn at random from a wide range, a server that loses
// a race for it is replaced, and the display is handed out only once a client can really connect.

#include <sys/types.h>

#include <string>

namespace orvel_test {

struct XServer {
  pid_t pid = -1;
  std::string name;  // ":N", empty when no server could be started
};

// Starts Xvfb with one screen of the given geometry ("1280x800x24"), no TCP; bounded (about 60 s at
// worst, a second or two as a rule). An empty name when Xvfb is missing or never became reachable.
XServer startPrivateXServer(const std::string& screen);

// Ends the server (SIGTERM, then SIGKILL after 5 s) and reaps it.
void stopPrivateXServer(XServer& server);

}  // namespace orvel_test
