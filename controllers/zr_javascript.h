#pragma once
// The scripts' engine as the rest of the program sees it: ZRJavaScript makes an engine from a script
// text, defines native functions the script may call, tests for and calls the script's global functions
// with typed arguments, and reads a number or a text result. ZRJavaScript_Core (zr_javascript_core.h) is
// the one implementation, on JavaScriptCore.
//
// What a script can do to the host is bounded. Every call into a script from the host (and its top-level
// code) may run kScriptTimeLimitSeconds of wall-clock time from its start, sleeps and native functions
// included: past that a native function the script calls is not run but throws, and a script still running
// is stopped (the engine's watchdog looks at the clock after every kScriptWatchSliceSeconds of CPU time the
// script spends). A script stopped that way is switched off for good: overran() turns true, isOk() false,
// every later call fails at once, and one log line says so. Values coming back are bounded too: array
// depth kMaxParamDepth, kMaxParamElements elements per array, kMaxParamNodes values in all the arguments
// of one native call, texts kMaxParamTextBytes (however long the script's string), numbers clamped into
// int. A sanitizer's build runs the host's side of a call (the native functions, the engine's entries)
// several times slower: its limit grows by the build's slowdown (common/sanitizer_build.h), so that a
// script that keeps the limit in the shipped program keeps it there too; the shipped limit is 0.5 s.
//
// Threads: an engine is used by one thread at a time; engines are independent of each other.

#include <memory>
#include <string>
#include <vector>

#include "common/sanitizer_build.h"

inline constexpr double kScriptTimeLimitSeconds = 0.5 * kBuildSlowdown;
inline constexpr double kScriptWatchSliceSeconds = 0.02;
inline constexpr int kMaxParamDepth = 8;
inline constexpr int kMaxParamElements = 1024;
inline constexpr int kMaxParamNodes = 4096;
inline constexpr int kMaxParamTextBytes = 1023;

// One argument or result. A number arrives as float (floatValue) with intValue rounded from it.
struct TJSParam {
  enum Type { Int = 0, Float = 1, Bool = 2, String = 3, Array = 4 };
  int type = Int;
  int intValue = 0;
  float floatValue = 0.0f;
  bool boolValue = false;
  std::string text;
  std::vector<TJSParam> elements;

  static TJSParam ofInt(int v);
  static TJSParam ofFloat(float v);
  static TJSParam ofBool(bool v);
  static TJSParam ofString(std::string v);
};

// A native function: true hands result back to the script, false gives it undefined.
using ZRNativeFunction = bool (*)(int count, TJSParam* arguments, TJSParam* result, void* user);

class ZRJavaScript {
 public:
  virtual ~ZRJavaScript() = default;

  // The script was evaluated without an exception and has not been switched off since.
  virtual bool isOk() const = 0;
  // A call (or the top-level code) ran past kScriptTimeLimitSeconds: the engine is switched off.
  virtual bool overran() const = 0;
  // Defines name as a global function of the script that calls function with user (a second definition
  // replaces the first). False when the engine is not ok.
  virtual bool defineFunction(const char* name, int declaredParameters, ZRNativeFunction function,
                              void* user) = 0;
  virtual bool testFunctionExists(const char* name) = 0;
  // Calls the global name with the arguments (mustBeFunction: it has to be a function, else any object);
  // true when it ran without an exception and gave a value back.
  virtual bool callFunction(const char* name, int count, const TJSParam* arguments, bool mustBeFunction) = 0;
  // result = fallback first; true (and the number, cut toward zero and clamped into int) when the call
  // gave a number back.
  virtual bool callFunctionGetResultAsInt(const char* name, int count, const TJSParam* arguments, int& result,
                                          int fallback, bool mustBeFunction) = 0;
  // A string result copied as UTF-8 into result (resultSize bytes, terminated, cut on a character
  // boundary); otherwise fallback copied the same way and false.
  virtual bool callFunctionGetResultAsString(const char* name, int count, const TJSParam* arguments,
                                             char* result, int resultSize, const char* fallback,
                                             bool mustBeFunction) = 0;

  // A new engine on script text (never null; check isOk). Runs the script's top-level code once.
  static std::unique_ptr<ZRJavaScript> create(const std::string& text);
  // Logs "%s (%d params)" and each argument.
  static void printFuncParams(const char* name, int count, const TJSParam* arguments);
  static void printParam(const TJSParam& param, int indent, int index);
};

// The wall-clock seconds left to the script call running on this thread (0 when it is past its limit), or
// kScriptTimeLimitSeconds when no script call runs here. A script's "sleep" is held to it.
double scriptCallSecondsLeft();
