/*
 * Hosts one script in JavaScriptCore, lets it call registered native functions, and stops it once
 * a call runs past its time limit. The constructor creates the context group, arms the watchdog
 * and evaluates the text once through timed. call looks up a global by name, converts TJSParam
 * arguments into script values and runs it through timed; the result helpers turn the value back
 * into an int or text. timed counts nesting in depth_ and sets deadline_ only for the outermost
 * call. watch checks that deadline after each slice of CPU time, and dispatch, the one
 * callAsFunction behind every native function, checks it before and after the native call; stop
 * clears ok_, after which call, defineFunction and testFunctionExists return failure.
 */
#include "controllers/zr_javascript_core.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/sanitizer_build.h"
#include "common/zr_logging.h"
#include "common/zr_saturate.h"
#include "common/zr_utf8_cut.h"
#include "platform/thread_name.h"

// Exported by JavaScriptCore but left out of its public headers: the watchdog that ends a script running
// longer than limit seconds (the callback answering true ends it).
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
}

namespace {

#if defined(ORVEL_BUILD_UNDER_TSAN)
// JavaScriptCore interrupts the thread running a script with a signal when its watchdog (or a stop) needs
// the script's attention. ThreadSanitizer holds a signal back while the thread is outside a blocking call,
// and the thread was then found with the engine's signal pending and blocked for good: the engine's
// signal thread waited for an answer that never came, and releasing the engine waited for that thread
// (JSContextGroupRelease never returned). Under the sanitizer the engine's compiled code polls for its
// traps instead of being signalled; the option is read when the engine first starts, after this.
struct PollForTraps {
  // The last argument 0 keeps a value already set in the environment.
  PollForTraps() { setenv("JSC_usePollingTraps", "true", 0); }
} pollForTraps;
#endif

// The most arguments a script call hands to a native function.
constexpr size_t kMaxArguments = 64;

// context_ holds a JSGlobalContextRef as void*, and a global context is usable wherever a context
// is expected.
JSContextRef ctxOf(void* context) {
  return static_cast<JSGlobalContextRef>(context);
}

// At most maxBytes of the string's UTF-8 form, cut on a character boundary; only that much is converted,
// however long the string.
std::string utf8Of(JSStringRef string, size_t maxBytes) {
  if (string == nullptr) return {};
  // The maximum size counts the terminator. The cap of maxBytes + 8 leaves room for the terminator
  // and a partly written last character, so the cut below still finds a boundary: with maxBytes
  // 15, a string of thousands of characters converts into a 23-byte buffer.
  const size_t size = std::min(JSStringGetMaximumUTF8CStringSize(string), maxBytes + 8);
  std::string buffer(size, '\0');
  const size_t written = JSStringGetUTF8CString(string, buffer.data(), size);
  // The count written includes the terminating zero; zero written means nothing was converted.
  buffer.resize(written > 0 ? written - 1 : 0);
  // A U+0000 inside the script string becomes a zero byte, and the text ends there.
  buffer.resize(std::strlen(buffer.c_str()));
  buffer.resize(utf8CutLength(buffer.data(), buffer.size(), maxBytes));
  return buffer;
}

// The conversion follows the script's own string rules, so an object gives its toString result; a
// failed conversion gives empty text, and the exception is dropped.
std::string textOf(JSContextRef ctx, JSValueRef value, size_t maxBytes) {
  JSStringRef string = JSValueToStringCopy(ctx, value, nullptr);
  if (string == nullptr) return {};
  std::string text = utf8Of(string, maxBytes);
  JSStringRelease(string);
  return text;
}

// The exception is dropped. A missing property comes back as the script's undefined value, not
// null.
JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(ctx, object, key, nullptr);
  JSStringRelease(key);
  return value;
}

// The deadline of the call running on this thread, or null outside any call. timed sets it and
// restores the outer value, so a call nested through a native function, or a call into another
// engine, leaves it as it was.
thread_local const std::chrono::steady_clock::time_point* runningDeadline = nullptr;

// The watchdog, after every slice of CPU time a script spends: stop it past the deadline, else look again
// after the next slice.
bool watch(JSContextRef, void* context) {
  // context is the engine that rearmWatchdog registered with its group.
  auto* engine = static_cast<ZRJavaScript_Core*>(context);
  if (engine->overran() || engine->pastDeadline()) {
    engine->stop("stopped by the watchdog");
    // Answering true ends the script, and the watchdog stays unarmed until timed or dispatch
    // rearms it.
    engine->watchdogSpent = true;
    return true;
  }
  // Arming again restarts the count, so the next look comes one slice later.
  engine->rearmWatchdog();
  return false;
}

JSValueRef timeLimitError(JSContextRef ctx) {
  JSStringRef text = JSStringCreateWithUTF8CString("script time limit passed");
  JSValueRef message = JSValueMakeString(ctx, text);
  JSStringRelease(text);
  JSObjectRef error = JSObjectMakeError(ctx, 1, &message, nullptr);
  // If no Error object can be made, the bare message string is thrown instead.
  return error != nullptr ? static_cast<JSValueRef>(error) : message;
}

void displayJSCException(JSContextRef ctx, JSValueRef exception, bool compiling) {
  const std::string text = textOf(ctx, exception, 1023);
  std::string line = "?";
  std::string column = "?";
  // A thrown value that is not an object keeps "?" for both; an object without these properties
  // shows their string form, "undefined".
  if (JSValueIsObject(ctx, exception)) {
    JSObjectRef object = JSValueToObject(ctx, exception, nullptr);
    if (object != nullptr) {
      line = textOf(ctx, property(ctx, object, "line"), 15);
      column = textOf(ctx, property(ctx, object, "column"), 15);
    }
  }
  ZRLOG(compiling ? "JS ERROR(jsc): compiling [line %s : column %s]:\n %s"
                  : "JS ERROR(jsc): running [line %s : column %s]:\n %s",
        line.c_str(), column.c_str(), text.c_str());
}

// NaN becomes 0, and values beyond float range, infinities included, clamp to ±FLT_MAX: 1e40 gives
// FLT_MAX rather than infinity.
float boundedFloat(double value) {
  if (std::isnan(value)) return 0.0f;
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// A script value as a parameter. Arrays deeper than kMaxParamDepth or longer than kMaxParamElements are
// cut there, and budget (values left for the whole call) ends the conversion: a value past it arrives as
// int 0 and an array stops growing, so a self-containing array costs kMaxParamNodes values at most.
TJSParam convertFromJSCParam(JSContextRef ctx, JSValueRef value, int depth, int& budget) {
  TJSParam p;
  // budget is shared by reference across the whole call and all its recursion, so every value read
  // lowers the count left for the rest.
  if (budget <= 0) return p;
  --budget;
  switch (JSValueGetType(ctx, value)) {
    // A boolean arrives typed Float, with all three scalar fields filled.
    case kJSTypeBoolean: {
      const bool b = JSValueToBoolean(ctx, value);
      p.type = TJSParam::Float;
      p.intValue = b ? 1 : 0;
      p.floatValue = b ? 1.0f : 0.0f;
      p.boolValue = b;
      return p;
    }
    case kJSTypeNumber: {
      JSValueRef exception = nullptr;
      double number = JSValueToNumber(ctx, value, &exception);
      // NaN and a failed conversion both become 0, so every field below stays finite.
      if (exception != nullptr || std::isnan(number)) number = 0.0;
      p.type = TJSParam::Float;
      p.floatValue = boundedFloat(number);
      // nearbyint uses the current rounding mode (ties to even by default: 2.5 gives 2) before
      // saturating to int range.
      p.intValue = saturatedInt(std::nearbyint(number));
      p.boolValue = number != 0.0;
      return p;
    }
    case kJSTypeString:
      p.type = TJSParam::String;
      p.text = textOf(ctx, value, kMaxParamTextBytes);
      return p;
    case kJSTypeObject:
      // Non-array objects, arrays past kMaxParamDepth, null and undefined all fall through to the
      // default value.
      if (JSValueIsArray(ctx, value) && depth < kMaxParamDepth) {
        JSObjectRef array = JSValueToObject(ctx, value, nullptr);
        p.type = TJSParam::Array;
        if (array == nullptr) return p;
        const double length = JSValueToNumber(ctx, property(ctx, array, "length"), nullptr);
        // A NaN or non-positive length gives 0 elements; a larger one is capped at
        // kMaxParamElements.
        const int count = std::isnan(length) || length <= 0 ? 0
                          : length > kMaxParamElements      ? kMaxParamElements
                                                            : static_cast<int>(length);
        p.elements.reserve(static_cast<size_t>(std::min(count, budget)));
        // The loop also stops when the budget runs out. With 3 values left at [1,[2,3],4], the
        // outer array takes one and the 1 takes one; [2,3] takes the last and arrives empty, and
        // the 4 is never read.
        for (int i = 0; i < count && budget > 0; ++i) {
          JSValueRef element = JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), nullptr);
          p.elements.push_back(convertFromJSCParam(ctx, element, depth + 1, budget));
        }
        return p;
      }
      return p;
    default:
      return p;
  }
}

JSValueRef convertToJSCParam(JSContextRef ctx, const TJSParam& p, int depth) {
  switch (p.type) {
    case TJSParam::Int:
      return JSValueMakeNumber(ctx, p.intValue);
    case TJSParam::Float:
      return JSValueMakeNumber(ctx, p.floatValue);
    case TJSParam::Bool:
      return JSValueMakeBoolean(ctx, p.boolValue);
    case TJSParam::String: {
      // Text is cut on a character boundary at kMaxParamTextBytes.
      const std::string text(p.text, 0, utf8CutLength(p.text.data(), p.text.size(), kMaxParamTextBytes));
      // Made from a C string, so a zero byte inside p.text ends the script string there.
      JSStringRef string = JSStringCreateWithUTF8CString(text.c_str());
      JSValueRef value = JSValueMakeString(ctx, string);
      JSStringRelease(string);
      return value;
    }
    case TJSParam::Array:
      // An empty array, one past kMaxParamDepth, or a failed array creation reaches the script as
      // the number 0, not as [].
      if (!p.elements.empty() && depth < kMaxParamDepth) {
        const size_t count = std::min(p.elements.size(), static_cast<size_t>(kMaxParamElements));
        std::vector<JSValueRef> values;
        values.reserve(count);
        for (size_t i = 0; i < count; ++i) values.push_back(convertToJSCParam(ctx, p.elements[i], depth + 1));
        JSObjectRef array = JSObjectMakeArray(ctx, count, values.data(), nullptr);
        if (array != nullptr) return array;
      }
      return JSValueMakeNumber(ctx, 0);
    default:
      return JSValueMakeNumber(ctx, 0);
  }
}

JSValueRef dispatch(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                    JSValueRef* exception) {
  // The private data is the TZRCallableFunc that defineFunction attached; functions_ owns it for
  // the engine's lifetime.
  auto* callable = static_cast<ZRJavaScript_Core::TZRCallableFunc*>(JSObjectGetPrivate(function));
  if (callable == nullptr || callable->function == nullptr) return JSValueMakeUndefined(ctx);
  ZRJavaScript_Core* engine = callable->engine;
  // Past the limit nothing more is done for the script; what it still runs the watchdog stops. A call
  // stopped inside a native function has spent the watchdog, which arms only when the outermost call
  // starts: armed again here (once: arming restarts its count of CPU time).
  auto refuse = [&] {
    engine->stop(callable->name.c_str());
    if (engine->watchdogSpent) {
      engine->watchdogSpent = false;
      engine->rearmWatchdog();
    }
    // The error is thrown into the script at the point of the call.
    if (exception != nullptr) *exception = timeLimitError(ctx);
    return JSValueMakeUndefined(ctx);
  };
  // Checked before any argument is converted, so a native function never starts past the deadline.
  if (engine->overran() || engine->pastDeadline()) return refuse();
  const size_t count = std::min(argc, kMaxArguments);
  std::vector<TJSParam> arguments;
  arguments.reserve(count);
  // One budget covers all arguments together: kMaxParamNodes values for the whole call, however
  // many arrays it carries.
  int budget = kMaxParamNodes;
  for (size_t i = 0; i < count; ++i) arguments.push_back(convertFromJSCParam(ctx, argv[i], 0, budget));
  TJSParam result;
  const bool ok = callable->function(static_cast<int>(count), arguments.data(), &result, callable->user);
  // The native function may have called back into the script and been stopped there, so the engine
  // state is checked again after it returns.
  if (engine->overran()) return refuse();
  // A native function that reports failure returns undefined, and its result is ignored.
  if (!ok) return JSValueMakeUndefined(ctx);
  return convertToJSCParam(ctx, result, 0);
}

JSClassRef nativeFunctionClass() {
  // Created once on first use and never released; every engine's native functions share this
  // class.
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "NativeFunction";
    definition.callAsFunction = &dispatch;
    return JSClassCreate(&definition);
  }();
  return cls;
}

}  // namespace

// Each factory fills all three scalar fields, so a reader of intValue, floatValue or boolValue
// gets a consistent value whatever the type.
TJSParam TJSParam::ofInt(int v) {
  TJSParam p;
  p.type = Int;
  p.intValue = v;
  p.floatValue = static_cast<float>(v);
  p.boolValue = v != 0;
  return p;
}

TJSParam TJSParam::ofFloat(float v) {
  TJSParam p;
  p.type = Float;
  p.floatValue = v;
  // Same rounding as for script numbers: nearest under the current mode, saturated to int range.
  p.intValue = saturatedInt(std::nearbyint(v));
  p.boolValue = v != 0.0f;
  return p;
}

TJSParam TJSParam::ofBool(bool v) {
  TJSParam p;
  p.type = Bool;
  p.boolValue = v;
  p.intValue = v ? 1 : 0;
  p.floatValue = v ? 1.0f : 0.0f;
  return p;
}

TJSParam TJSParam::ofString(std::string v) {
  TJSParam p;
  p.type = String;
  p.text = std::move(v);
  return p;
}

double scriptCallSecondsLeft() {
  // Outside any timed call on this thread, the whole limit is left.
  if (runningDeadline == nullptr) return kScriptTimeLimitSeconds;
  const double left =
      std::chrono::duration<double>(*runningDeadline - std::chrono::steady_clock::now()).count();
  // A deadline already passed gives 0, never a negative count.
  return std::max(0.0, left);
}

std::unique_ptr<ZRJavaScript> ZRJavaScript::create(const std::string& text) {
  return std::make_unique<ZRJavaScript_Core>(text);
}

void ZRJavaScript::printFuncParams(const char* name, int count, const TJSParam* arguments) {
  ZRLOG("%s (%d params)", name != nullptr ? name : "", count);
  for (int i = 0; arguments != nullptr && i < count; ++i) printParam(arguments[i], 2, i);
}

void ZRJavaScript::printParam(const TJSParam& param, int indent, int index) {
  // The pad is clamped to 0 to 64 spaces.
  const std::string pad(static_cast<size_t>(std::max(0, std::min(indent, 64))), ' ');
  char label[32];
  if (index >= 0) {
    std::snprintf(label, sizeof label, "param[%d]", index);
  } else {
    std::snprintf(label, sizeof label, "param");
  }
  switch (param.type) {
    case TJSParam::Int:
      ZRLOG("%s%s=%d (int)", pad.c_str(), label, param.intValue);
      break;
    case TJSParam::Float:
      ZRLOG("%s%s=%f (float)", pad.c_str(), label, static_cast<double>(param.floatValue));
      break;
    case TJSParam::Bool:
      ZRLOG("%s%s=%d (bool)", pad.c_str(), label, param.boolValue ? 1 : 0);
      break;
    case TJSParam::String:
      ZRLOG("%s%s='%s' (str)", pad.c_str(), label, param.text.c_str());
      break;
    // Array and any other type land here.
    default:
      ZRLOG("%s%s=%d items (array)", pad.c_str(), label, static_cast<int>(param.elements.size()));
      // Nesting stops being listed once the indent reaches 64; deeper arrays still show their item
      // count.
      for (size_t i = 0; i < param.elements.size() && indent < 64; ++i) {
        printParam(param.elements[i], indent + 2, static_cast<int>(i));
      }
      break;
  }
}

ZRJavaScript_Core::ZRJavaScript_Core(const std::string& text) {
  // Empty text leaves the engine not ok, with no group or context.
  if (text.empty()) return;
  // The engine starts its own threads with the first group (its memory scavenger among them, unnamed).
  const std::vector<int> threadsBefore = platformProcessThreadIds();
  JSContextGroupRef group = JSContextGroupCreate();
  platformNameThreadsStartedSince(threadsBefore, "js-engine");
  group_ = const_cast<OpaqueJSContextGroup*>(group);
  // Armed before evaluation so the top-level code is already watched.
  rearmWatchdog();
  JSGlobalContextRef context = JSGlobalContextCreateInGroup(group, nullptr);
  JSStringRef script = JSStringCreateWithUTF8CString(text.c_str());
  JSValueRef exception = nullptr;
  auto result = static_cast<JSValueRef>(timed(
      "top-level code", [&] { return JSEvaluateScript(context, script, nullptr, nullptr, 0, &exception); }));
  JSStringRelease(script);
  if (exception != nullptr) displayJSCException(context, exception, true);
  // The context is released on a failed or stopped evaluation, but the group is kept for the
  // destructor to release; ok_ stays false.
  if (exception != nullptr || result == nullptr || overran_) {
    JSGlobalContextRelease(context);
    return;
  }
  context_ = context;
  ok_ = true;
}

ZRJavaScript_Core::~ZRJavaScript_Core() {
  // The context goes before the group that holds it.
  if (context_ != nullptr) JSGlobalContextRelease(static_cast<JSGlobalContextRef>(context_));
  if (group_ != nullptr) JSContextGroupRelease(static_cast<JSContextGroupRef>(group_));
}

bool ZRJavaScript_Core::pastDeadline() const {
  // depth_ is 0 outside timed, so no deadline applies between calls.
  return depth_ > 0 && std::chrono::steady_clock::now() >= deadline_;
}

void ZRJavaScript_Core::stop(const char* where) {
  // Only the first stop logs and switches the engine off; later ones return at once.
  if (overran_) return;
  overran_ = true;
  ok_ = false;
  ZRLOG("JS ERROR(jsc): script stopped after %.1f s (%s while running '%s'): it is switched off",
        kScriptTimeLimitSeconds, where != nullptr ? where : "", callName_.c_str());
}

void ZRJavaScript_Core::rearmWatchdog() {
  // Before the constructor creates the group, nothing is armed.
  if (group_ == nullptr) return;
  JSContextGroupSetExecutionTimeLimit(static_cast<JSContextGroupRef>(group_), kScriptWatchSliceSeconds,
                                      &watch, this);
}

template <typename Body>
const void* ZRJavaScript_Core::timed(const char* what, Body body) {
  const bool outermost = depth_ == 0;
  if (outermost) {
    // Only the outermost call sets a fresh deadline, so a native function calling back into the
    // script cannot extend it.
    deadline_ =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(kScriptTimeLimitSeconds));
    callName_ = what != nullptr ? what : "";
    // Entering the engine from outside arms its watchdog anew.
    watchdogSpent = false;
  }
  // Saved and restored around body, so scriptCallSecondsLeft sees the innermost running call's
  // deadline.
  const std::chrono::steady_clock::time_point* outer = runningDeadline;
  runningDeadline = &deadline_;
  ++depth_;
  const void* result = body();
  --depth_;
  runningDeadline = outer;
  return result;
}

// The declared parameter count is ignored: dispatch passes whatever the script supplies, up to
// kMaxArguments.
bool ZRJavaScript_Core::defineFunction(const char* name, int, ZRNativeFunction function, void* user) {
  if (!ok_ || name == nullptr || name[0] == 0) return false;
  auto found = functions_.find(name);
  // Redefining a name only swaps the function and user data of the existing record; no new script
  // object is made.
  if (found != functions_.end()) {
    // The script's global already leads to this record.
    found->second->function = function;
    found->second->user = user;
    return true;
  }
  // The record is owned by functions_ and referred to by the function object's private data, so it
  // must outlive every call of that function.
  auto callable = std::make_unique<TZRCallableFunc>();
  callable->function = function;
  callable->user = user;
  callable->name = name;
  callable->engine = this;
  JSContextRef ctx = ctxOf(context_);
  JSObjectRef object = JSObjectMake(ctx, nativeFunctionClass(), callable.get());
  // Read-only and undeletable, so the script can neither replace nor remove the function or its
  // funcName.
  const JSPropertyAttributes fixed = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;
  JSValueRef exception = nullptr;
  JSStringRef key = JSStringCreateWithUTF8CString("funcName");
  JSStringRef value = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, object, key, JSValueMakeString(ctx, value), fixed, &exception);
  JSStringRelease(key);
  JSStringRelease(value);
  if (exception != nullptr) {
    std::printf("JSC error: cannot set function property string value (funcName)\n");
    return false;
  }
  JSStringRef global = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), global, object, fixed, &exception);
  JSStringRelease(global);
  if (exception != nullptr) {
    std::printf("JSC error: cannot set global property (function)\n");
    return false;
  }
  // The record is stored only after both properties were set.
  functions_[name] = std::move(callable);
  return true;
}

// Any function-valued global counts, including ones the script defined itself.
bool ZRJavaScript_Core::testFunctionExists(const char* name) {
  if (!ok_ || name == nullptr) return false;
  JSContextRef ctx = ctxOf(context_);
  JSValueRef value = property(ctx, JSContextGetGlobalObject(ctx), name);
  if (value == nullptr || !JSValueIsObject(ctx, value)) return false;
  JSObjectRef object = JSValueToObject(ctx, value, nullptr);
  return object != nullptr && JSObjectIsFunction(ctx, object);
}

const void* ZRJavaScript_Core::call(const char* name, int count, const TJSParam* arguments,
                                    bool mustBeFunction) {
  if (!ok_ || name == nullptr) return nullptr;
  JSContextRef ctx = ctxOf(context_);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSValueRef value = property(ctx, global, name);
  if (value == nullptr || !JSValueIsObject(ctx, value)) return nullptr;
  JSObjectRef function = JSValueToObject(ctx, value, nullptr);
  // With mustBeFunction false, any object is passed on to the call attempt.
  if (function == nullptr || (mustBeFunction && !JSObjectIsFunction(ctx, function))) return nullptr;
  std::vector<JSValueRef> values;
  // No arguments when arguments is null; at most kMaxArguments are converted.
  for (int i = 0; arguments != nullptr && i < count && i < static_cast<int>(kMaxArguments); ++i) {
    values.push_back(convertToJSCParam(ctx, arguments[i], 0));
  }
  JSValueRef exception = nullptr;
  auto result = static_cast<JSValueRef>(timed(name, [&] {
    return JSObjectCallAsFunction(ctx, function, global, values.size(), values.data(), &exception);
  }));
  // An exception is logged and gives null; a call stopped by the watchdog can also come back null.
  if (exception != nullptr) {
    displayJSCException(ctx, exception, false);
    return nullptr;
  }
  return result;
}

bool ZRJavaScript_Core::callFunction(const char* name, int count, const TJSParam* arguments,
                                     bool mustBeFunction) {
  // True for any value the call returned, undefined included.
  return call(name, count, arguments, mustBeFunction) != nullptr;
}

bool ZRJavaScript_Core::callFunctionGetResultAsInt(const char* name, int count, const TJSParam* arguments,
                                                   int& result, int fallback, bool mustBeFunction) {
  // Set first, so every failure path leaves the fallback in result.
  result = fallback;
  auto value = static_cast<JSValueRef>(call(name, count, arguments, mustBeFunction));
  JSContextRef ctx = ctxOf(context_);
  // A string or any other non-number result counts as failure, even one that looks numeric.
  if (value == nullptr || !JSValueIsNumber(ctx, value)) return false;
  result = saturatedInt(JSValueToNumber(ctx, value, nullptr));
  return true;
}

bool ZRJavaScript_Core::callFunctionGetResultAsString(const char* name, int count, const TJSParam* arguments,
                                                      char* result, int resultSize, const char* fallback,
                                                      bool mustBeFunction) {
  // Writes nothing when result is null or resultSize is not positive; otherwise it writes at most
  // resultSize - 1 bytes cut on a character boundary, plus a terminator. With resultSize 4,
  // "héllo" gives "hé" (1 + 2 bytes).
  auto copy = [&](const std::string& text) {
    if (result == nullptr || resultSize <= 0) return;
    const size_t n = utf8CutLength(text.data(), text.size(), static_cast<size_t>(resultSize - 1));
    std::memcpy(result, text.data(), n);
    result[n] = 0;
  };
  auto value = static_cast<JSValueRef>(call(name, count, arguments, mustBeFunction));
  JSContextRef ctx = ctxOf(context_);
  // A non-string result, a number included, writes the fallback (empty text when it is null) and
  // reports failure.
  if (value == nullptr || !JSValueIsString(ctx, value)) {
    copy(fallback != nullptr ? fallback : "");
    return false;
  }
  // textOf already cuts to the buffer's room; the max keeps the count at 0 rather than negative
  // when resultSize is not positive.
  copy(textOf(ctx, value, static_cast<size_t>(std::max(resultSize, 1)) - 1));
  return true;
}
