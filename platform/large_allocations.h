#pragma once
// How the process's allocator treats large blocks, settled once at start-up.
//
// The C library's allocator maps blocks above a threshold straight from the system and returns them on
// free, and it moves that threshold as the process runs, from the order in which blocks of different
// threads happen to be freed. So one run of the program could end up with the software renderer's
// per-frame buffers (several megabytes each) mapped, touched page by page and returned every frame, and
// drew the same frame several times slower than the next run. With the thresholds fixed at the top of
// the allocator's own range, such buffers are reused from the heap in every run; blocks larger than
// that (decoded tracks, the library's tables) are still mapped and returned whole.
//
// With the thresholds that high, what a large piece of work freed (a track's analysis: several blocks of
// megabytes on the thread that ran it) stays with the heap it came from, and heaps only grow over an
// evening: returnFreedHeapMemory() gives the free pages of every heap back once such work is done. The
// allocator would give threads heaps of their own, and a trim leaves alone the free space at the top of
// a heap whose threads have all ended: a deck's analysis thread is gone by the time the deck frees what
// it made, and an evening kept megabytes of a long mix's analysis that way. So every thread allocates
// from the one main heap, which any thread's trim gives back whole; the threads' small blocks still come
// from their own caches without the heap's lock.
//
// Threads: call settleLargeAllocations() first thing in main(), before other threads start;
// returnFreedHeapMemory() on any thread but the audio thread (it walks every heap under its lock).

#include <cstddef>

// The block size from which allocations are mapped on their own, and the free space at the heap's top
// beyond which it is given back.
constexpr size_t kMappedBlockThreshold = size_t(32) << 20;
constexpr size_t kHeapTrimThreshold = size_t(64) << 20;

// Fixes both thresholds and the one heap (idempotent). False when the allocator refused any of them (the
// process runs on with its defaults).
bool settleLargeAllocations();
// Gives the free pages of every heap back to the system (the heaps' blocks in use stay where they are).
void returnFreedHeapMemory();
