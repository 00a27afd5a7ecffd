#pragma once
// The calling thread's name as the system knows it. The full name is kept per thread for the log; the
// kernel keeps only 15 bytes of it (cut at a UTF-8 character boundary). Also names for the threads a
// library starts without naming them.

#include <vector>

// Stores the name for the calling thread and hands its first 15 bytes to the kernel. Returns false when
// the kernel refused the name (the stored name is kept anyway). Null or "" clears the stored name.
// Names longer than 63 bytes are stored cut to 63 bytes.
bool platformSetCurrentThreadName(const char* fullName);

// The name stored for the calling thread, or null when it has none.
const char* platformCurrentThreadName();

// The ids of this process's threads now.
std::vector<int> platformProcessThreadIds();

// Names `label` every thread of this process missing from `before` (as platformProcessThreadIds gave it)
// that still bears the name it was born with (the name of the thread that started it, or the program's
// own), as a library that names none of the threads it starts leaves them: around a call into such a
// library (the GL driver starts its workers when a context is made), so that no thread of the program
// shows as the program itself. Returns how many it named. Any thread may call it.
int platformNameThreadsStartedSince(const std::vector<int>& before, const char* label);
