/*
 * Names the threads the JACK library starts: the first label installs a thread creator, and each
 * new thread takes its name from the label current on the thread that started it, then runs the
 * library's routine.
 */
#include "soundio/jack_thread_names.h"

#include <jack/jack.h>
#include <jack/thread.h>
#include <pthread.h>

#include <mutex>

#include "platform/thread_name.h"

namespace {

thread_local const char* currentLabel = nullptr;

struct ThreadStart {
  void* (*function)(void*);
  void* argument;
  const char* label;
};

void* startNamed(void* raw) {
  // Copied before the delete: once pthread_create succeeds, the new thread owns the heap block.
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  platformSetCurrentThreadName(start.label);
  return start.function(start.argument);
}

int createNamedThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*function)(void*),
                      void* argument) {
  auto* start = new ThreadStart{function, argument, currentLabel != nullptr ? currentLabel : "jack-client"};
  const int result = pthread_create(thread, attributes, &startNamed, start);
  // No thread started, so nothing else frees it.
  if (result != 0) delete start;
  return result;
}

}  // namespace

ZRJackThreadLabel::ZRJackThreadLabel(const char* label) : previous_(currentLabel) {
  static std::once_flag installed;
  std::call_once(installed, [] { jack_set_thread_creator(&createNamedThread); });
  currentLabel = label;
}

ZRJackThreadLabel::~ZRJackThreadLabel() {
  // Restoring the outer label lets labels nest.
  currentLabel = previous_;
}
