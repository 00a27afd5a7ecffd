#pragma once
// Names for the threads the JACK client library starts in this process. The library starts two threads
// when a client opens (the server's notifications) and a real-time process thread when a client with a
// process callback is activated, and names none of them: every one of them would show as the program
// itself in the system's thread lists. Our clients, and the sound system's own client opened through
// PortAudio, each label the threads they start.
//
// Threads: a label belongs to the thread that holds it; the threads the library starts meanwhile from
// that thread take it. The library's thread hook is installed once, by the first label.

// While it lives, the JACK threads this thread starts (jack_client_open, jack_activate, and whatever
// calls them, such as Pa_Initialize) are named `label` (at most 15 bytes show). Threads started under no
// label are named "jack-client".
class ZRJackThreadLabel {
 public:
  explicit ZRJackThreadLabel(const char* label);
  ~ZRJackThreadLabel();
  ZRJackThreadLabel(const ZRJackThreadLabel&) = delete;
  ZRJackThreadLabel& operator=(const ZRJackThreadLabel&) = delete;

 private:
  const char* previous_;
};
