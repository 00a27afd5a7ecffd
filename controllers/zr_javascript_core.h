#pragma once
// ZRJavaScript on JavaScriptCore (the C API of the 4.0 series, the one the toolkit's web view links): one
// context group and one global context per engine, the script evaluated once, one dispatcher behind all
// native functions.
//
// The time limit: the engine's own context group carries a CPU-time watchdog whose callback compares the
// clock with the deadline of the call running (set by the outermost call, kept by calls nested through a
// native function) and, while there is time left, arms itself again; native functions refuse to run past
// the deadline.
//
// The dispatcher finds its engine through the private data of the function object it was called on, which
// a script can neither read nor change; nothing of the host's memory is visible to the script.
//
// Threads: as ZRJavaScript.

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "controllers/zr_javascript.h"

class ZRJavaScript_Core : public ZRJavaScript {
 public:
  explicit ZRJavaScript_Core(const std::string& text);
  ~ZRJavaScript_Core() override;

  bool isOk() const override { return ok_; }
  bool overran() const override { return overran_; }
  bool defineFunction(const char* name, int declaredParameters, ZRNativeFunction function,
                      void* user) override;
  bool testFunctionExists(const char* name) override;
  bool callFunction(const char* name, int count, const TJSParam* arguments, bool mustBeFunction) override;
  bool callFunctionGetResultAsInt(const char* name, int count, const TJSParam* arguments, int& result,
                                  int fallback, bool mustBeFunction) override;
  bool callFunctionGetResultAsString(const char* name, int count, const TJSParam* arguments, char* result,
                                     int resultSize, const char* fallback, bool mustBeFunction) override;

  struct TZRCallableFunc {
    ZRNativeFunction function = nullptr;
    void* user = nullptr;
    std::string name;
    ZRJavaScript_Core* engine = nullptr;
  };

  // The running call's deadline has passed (always false outside a call).
  bool pastDeadline() const;
  // Switches the engine off after its script ran past the limit (the first time: one log line).
  void stop(const char* where);
  // The watchdog's next look at the clock after another slice of CPU time.
  void rearmWatchdog();
  // The watchdog stopped a call and is not armed until the next outermost call (or rearmWatchdog).
  bool watchdogSpent = false;

 private:
  // The call's result value (a JSValueRef), null when it failed.
  const void* call(const char* name, int count, const TJSParam* arguments, bool mustBeFunction);

  // Runs body (which gives a JSValueRef) as one call into the script named what: the outermost call sets
  // the deadline.
  template <typename Body>
  const void* timed(const char* what, Body body);

  std::map<std::string, std::unique_ptr<TZRCallableFunc>> functions_;
  bool ok_ = false;
  bool overran_ = false;
  int depth_ = 0;
  std::string callName_;
  std::chrono::steady_clock::time_point deadline_{};
  void* group_ = nullptr;    // JSContextGroupRef
  void* context_ = nullptr;  // JSGlobalContextRef
};
