#pragma once
// Addresses that the system fetches, read by libcurl's own URL parser (the one that does the fetching), so
// that the host checked is the host reached: "http://127.0.0.1:80@evil.example/x" names the host
// evil.example with a user part, whatever its first characters look like.
//
// The rule for outside addresses (a catalogue endpoint, a cover named by a library record): "https://"
// with a host, or plain "http://" only to this machine (127.0.0.1 and the rest of 127.0.0.0/8, [::1],
// localhost: local test services); never a user part.
//
// Threads: any; no state.

#include <string>
#include <string_view>

struct ZRWebAddress {
  std::string scheme;    // lower case
  std::string host;      // as libcurl reads it: IPv6 in brackets, IPv4 in its dotted form
  bool hasUser = false;  // a user or password part
  bool hasQuery = false;
  bool hasFragment = false;
};

// Parses an absolute address (no default scheme is guessed); false when libcurl refuses it or it holds a
// NUL byte.
bool parseWebAddress(std::string_view url, ZRWebAddress& out);
// 127.0.0.0/8, [::1] or localhost (as libcurl reads a host).
bool isLoopbackHost(std::string_view host);
// The rule above: https with a host, or http to a loopback host; no user part.
bool isHttpsOrLoopbackAddress(std::string_view url);
