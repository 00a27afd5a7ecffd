// The script engine: evaluation and its errors, native functions with typed parameters and results, the
// bounds on what comes back from a script (array depth and length, numbers into int, text size), the time
// limit that stops every runaway call by the clock (sleeps included) and switches the engine off, the
// bounded argument conversion, and dispatch that a script cannot redirect.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/controller_script_sleep.h"
#include "controllers/zr_javascript.h"
#include "support/log_capture.h"
#include "support/wait_bounds.h"

namespace {

struct Seen {
  std::vector<TJSParam> arguments;
  int calls = 0;
};

bool record(int count, TJSParam* arguments, TJSParam* result, void* user) {
  auto* seen = static_cast<Seen*>(user);
  seen->arguments.assign(arguments, arguments + count);
  ++seen->calls;
  *result = TJSParam::ofInt(seen->calls);
  return true;
}

bool giveArray(int, TJSParam*, TJSParam* result, void*) {
  result->type = TJSParam::Array;
  result->elements = {TJSParam::ofInt(7), TJSParam::ofString("x"), TJSParam::ofBool(true)};
  return true;
}

bool giveEmptyArray(int, TJSParam*, TJSParam* result, void*) {
  result->type = TJSParam::Array;
  return true;
}

bool fail(int, TJSParam*, TJSParam*, void*) {
  return false;
}

TEST(JavaScript, EvaluationErrorsLeaveTheEngineNotOkWithTheLineLogged) {
  orvel_test::LogCapture log;
  EXPECT_FALSE(ZRJavaScript::create("")->isOk());
  EXPECT_FALSE(ZRJavaScript::create("var a = ;")->isOk());
  EXPECT_FALSE(ZRJavaScript::create("\n\nthrow new Error('top');")->isOk());
  EXPECT_GE(log.count("JS ERROR(jsc): compiling [line 3"), 1);
  auto ok = ZRJavaScript::create("var x = 1;");
  EXPECT_TRUE(ok->isOk());
}

TEST(JavaScript, CallsWithTypedArgumentsAndResults) {
  auto js = ZRJavaScript::create(
      "function add(a, b) { return a + b; }\n"
      "function name(s) { return 'hi ' + s; }\n"
      "function boom() { throw new Error('bad'); }\n"
      "function half() { return 2.9; }\n"
      "function neg() { return -2.9; }\n"
      "function huge() { return 1e20; }\n"
      "function nan() { return NaN; }\n"
      "function text() { return 'x'; }\n"
      "function long() { return 'ab\\u00e9' + 'c'.repeat(5000); }\n"
      "var notAFunction = {};\n");
  ASSERT_TRUE(js->isOk());
  const TJSParam ab[] = {TJSParam::ofInt(2), TJSParam::ofFloat(0.5f)};
  int n = 0;
  EXPECT_TRUE(js->callFunctionGetResultAsInt("add", 2, ab, n, -7, true));
  EXPECT_EQ(n, 2);  // 2.5 cut toward zero
  struct IntCase {
    const char* fn;
    bool ok;
    int value;
  };
  for (const IntCase& c : {IntCase{"half", true, 2}, IntCase{"neg", true, -2}, IntCase{"huge", true, INT_MAX},
                           IntCase{"nan", true, 0}, IntCase{"text", false, 42}, IntCase{"boom", false, 42},
                           IntCase{"missing", false, 42}, IntCase{"notAFunction", false, 42}}) {
    int result = 0;
    EXPECT_EQ(js->callFunctionGetResultAsInt(c.fn, 0, nullptr, result, 42, true), c.ok) << c.fn;
    EXPECT_EQ(result, c.value) << c.fn;
  }
  EXPECT_TRUE(js->testFunctionExists("add"));
  EXPECT_FALSE(js->testFunctionExists("notAFunction"));
  EXPECT_FALSE(js->testFunctionExists("missing"));
  char text[8];
  const TJSParam you = TJSParam::ofString("you");
  EXPECT_TRUE(js->callFunctionGetResultAsString("name", 1, &you, text, sizeof text, "none", true));
  EXPECT_STREQ(text, "hi you");
  EXPECT_FALSE(js->callFunctionGetResultAsString("half", 0, nullptr, text, sizeof text, "none", true));
  EXPECT_STREQ(text, "none");
  // Cut to the buffer, never inside a character: "ab" + the two bytes of e-acute do not fit in 4 bytes.
  char small[4];
  EXPECT_TRUE(js->callFunctionGetResultAsString("long", 0, nullptr, small, sizeof small, "", true));
  EXPECT_STREQ(small, "ab");
  orvel_test::LogCapture log;
  EXPECT_FALSE(js->callFunction("boom", 0, nullptr, true));
  EXPECT_EQ(log.count("JS ERROR(jsc): running [line"), 1);
  EXPECT_TRUE(js->callFunction("add", 2, ab, true));
}

TEST(JavaScript, NativeFunctionsGetTypedParametersAndGiveResults) {
  auto js = ZRJavaScript::create(
      "function run() {\n"
      "  var r = note(1.6, true, 'txt', [1, [2, 'b']], null, undefined, {a: 1}, NaN, -1e30);\n"
      "  var arr = arr3();\n"
      "  var empty = none();\n"
      "  var failed = fails();\n"
      "  return r == 1 && arr.length == 3 && arr[0] == 7 && arr[1] == 'x' && arr[2] === true &&\n"
      "         empty === 0 && failed === undefined ? 'yes' : 'no';\n"
      "}\n");
  ASSERT_TRUE(js->isOk());
  Seen seen;
  ASSERT_TRUE(js->defineFunction("note", 1, &record, &seen));
  ASSERT_TRUE(js->defineFunction("arr3", 0, &giveArray, nullptr));
  ASSERT_TRUE(js->defineFunction("none", 0, &giveEmptyArray, nullptr));
  ASSERT_TRUE(js->defineFunction("fails", 0, &fail, nullptr));
  char answer[8];
  ASSERT_TRUE(js->callFunctionGetResultAsString("run", 0, nullptr, answer, sizeof answer, "", true));
  EXPECT_STREQ(answer, "yes");
  ASSERT_EQ(seen.arguments.size(), 9u);
  const auto& a = seen.arguments;
  EXPECT_EQ(a[0].type, TJSParam::Float);
  EXPECT_FLOAT_EQ(a[0].floatValue, 1.6f);
  EXPECT_EQ(a[0].intValue, 2);
  EXPECT_EQ(a[1].type, TJSParam::Float);
  EXPECT_EQ(a[1].intValue, 1);
  EXPECT_TRUE(a[1].boolValue);
  EXPECT_EQ(a[2].type, TJSParam::String);
  EXPECT_EQ(a[2].text, "txt");
  ASSERT_EQ(a[3].type, TJSParam::Array);
  ASSERT_EQ(a[3].elements.size(), 2u);
  EXPECT_EQ(a[3].elements[1].elements[1].text, "b");
  for (int i : {4, 5, 6}) {
    EXPECT_EQ(a[i].type, TJSParam::Int) << i;
    EXPECT_EQ(a[i].intValue, 0) << i;
  }
  EXPECT_EQ(a[7].intValue, 0);        // NaN
  EXPECT_EQ(a[8].intValue, INT_MIN);  // clamped, not undefined
}

TEST(JavaScript, ArraysComingBackAreBoundedInDepthAndLength) {
  auto js = ZRJavaScript::create(
      "function run() { var a = []; a[0] = a; note(a); var big = []; big.length = 1e7; note(big); }");
  ASSERT_TRUE(js->isOk());
  Seen seen;
  js->defineFunction("note", 1, &record, &seen);
  ASSERT_TRUE(js->callFunction("run", 0, nullptr, true));
  EXPECT_EQ(seen.calls, 2);
  ASSERT_EQ(seen.arguments.size(), 1u);
  EXPECT_EQ(seen.arguments[0].elements.size(), static_cast<size_t>(kMaxParamElements));
}

TEST(JavaScript, SelfContainingArrayStopsAtTheDepthLimit) {
  auto js = ZRJavaScript::create("function run() { var a = []; a[0] = a; note(a); }");
  Seen seen;
  js->defineFunction("note", 1, &record, &seen);
  ASSERT_TRUE(js->callFunction("run", 0, nullptr, true));
  ASSERT_EQ(seen.arguments.size(), 1u);
  int depth = 0;
  for (const TJSParam* p = &seen.arguments[0]; p->type == TJSParam::Array && !p->elements.empty();
       p = &p->elements[0]) {
    ++depth;
  }
  EXPECT_EQ(depth, kMaxParamDepth);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A native function that sleeps like the script call "sleep" (value ms).
bool nap(int count, TJSParam* arguments, TJSParam*, void*) {
  callDj_Sleep(count > 0 ? arguments[0].intValue : 0, 0, 0);
  return true;
}

// A native function that calls back into the engine it was called from (as "callSendAllNotifications"
// reaches the script's notificationReceived).
bool reenter(int, TJSParam*, TJSParam*, void* user) {
  static_cast<ZRJavaScript*>(user)->callFunction("inner", 0, nullptr, true);
  return true;
}

// Generous for a loaded machine, and far below the endless run an unbounded call would be.
constexpr double kStoppedWithin = 10.0;

struct RunawayCase {
  const char* name;
  const char* body;  // the body of run()
};

class Runaway : public testing::TestWithParam<RunawayCase> {};

// Every call is bounded by the clock, sleeps included; the engine is then switched off: one log line,
// isOk false, and later calls (another runaway among them) fail at once.
TEST_P(Runaway, IsStoppedByTheClockAndTheEngineSwitchedOff) {
  orvel_test::LogCapture log;
  auto js = ZRJavaScript::create(std::string("function run() { ") + GetParam().body +
                                 " }\nfunction inner() { while (true) {} }\nfunction ok() { return 3; }");
  ASSERT_TRUE(js->isOk());
  js->defineFunction("nap", 1, &nap, nullptr);
  js->defineFunction("reenter", 0, &reenter, js.get());
  int n = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(js->callFunctionGetResultAsInt("run", 0, nullptr, n, -1, true));
  const double seconds = secondsSince(start);
  EXPECT_GE(seconds, kScriptTimeLimitSeconds * 0.9);
  EXPECT_LT(seconds, kStoppedWithin);
  EXPECT_TRUE(js->overran());
  EXPECT_FALSE(js->isOk());
  EXPECT_EQ(log.count("it is switched off"), 1) << log.joined();
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(js->callFunction("run", 0, nullptr, true));
  EXPECT_FALSE(js->callFunctionGetResultAsInt("ok", 0, nullptr, n, -1, true));
  EXPECT_EQ(n, -1);
  EXPECT_LT(secondsSince(start), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, Runaway,
    testing::Values(
        RunawayCase{"EndlessLoop", "for (;;) {}"}, RunawayCase{"SleepLoop", "while (true) nap(100);"},
        RunawayCase{"SleepLoopThatCatches", "while (true) { try { nap(100); } catch (e) {} }"},
        RunawayCase{"SleepsThenSpins", "for (var i = 0; i < 4; i++) nap(100); for (;;) {}"},
        RunawayCase{"SpinsAfterAStoppedInnerCall", "reenter(); for (;;) { try { nap(1); } catch (e) {} }"},
        RunawayCase{"SpinsCatchingAfterAStoppedInnerCall", "try { reenter(); } catch (e) {} for (;;) {}"}),
    [](const testing::TestParamInfo<RunawayCase>& info) { return std::string(info.param.name); });

TEST(JavaScript, RunawayTopLevelCodeAndAFreshEngineAfterAStoppedOne) {
  const auto start = std::chrono::steady_clock::now();
  auto top = ZRJavaScript::create("while (true) {}");
  EXPECT_FALSE(top->isOk());
  EXPECT_TRUE(top->overran());
  EXPECT_LT(secondsSince(start), kStoppedWithin);
  // Each engine has its own limit: a second engine's runaway is stopped too, and a third runs normally.
  auto second = ZRJavaScript::create("function spin() { for (;;) {} }");
  EXPECT_FALSE(second->callFunction("spin", 0, nullptr, true));
  EXPECT_TRUE(second->overran());
  auto third = ZRJavaScript::create("function ok() { return 3; }");
  int n = -1;
  EXPECT_TRUE(third->callFunctionGetResultAsInt("ok", 0, nullptr, n, -1, true));
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(third->overran());
}

// The engine interrupts the thread running a script whenever its watchdog looks at the clock (after each
// slice of CPU time the script spends). Engines whose scripts spun through many slices, the last one
// stopped by the clock, are each released at once on the thread that ran them: a release that waited for
// an interrupt the thread never took would leave that thread hanging.
TEST(JavaScriptThreads, EnginesTheWatchdogInterruptedAreReleasedAtOnce) {
  struct Outcome {
    std::promise<void> released;
    std::vector<int> spun;
    bool stopped = false;
  };
  auto outcome = std::make_shared<Outcome>();
  std::future<void> released = outcome->released.get_future();
  // Detached: a release that hangs fails the test instead of holding it until the run's own bound.
  std::thread([outcome] {
    for (int i = 0; i < 4; ++i) {
      auto js = ZRJavaScript::create(
          "function spin(ms) { var t = Date.now(); while (Date.now() - t < ms) {} return 1; }\n"
          "function forever() { for (;;) {} }");
      int n = -1;
      js->callFunctionGetResultAsInt("spin", 1, std::vector<TJSParam>{TJSParam::ofInt(150)}.data(), n, -1,
                                     true);
      outcome->spun.push_back(n);
      if (i == 3) outcome->stopped = !js->callFunction("forever", 0, nullptr, true) && js->overran();
    }
    outcome->released.set_value();
  }).detach();
  ASSERT_EQ(released.wait_for(orvel_test::scaledBound(std::chrono::seconds(20))), std::future_status::ready)
      << "an engine's release did not return";
  EXPECT_EQ(outcome->spun, std::vector<int>(4, 1));
  EXPECT_TRUE(outcome->stopped);
}

TEST(JavaScript, CallsWithinTheLimitSleepAndRunAgain) {
  auto js = ZRJavaScript::create("function run() { nap(100); nap(100); return 2; }");
  js->defineFunction("nap", 1, &nap, nullptr);
  for (int i = 0; i < 4; ++i) {
    int n = -1;
    EXPECT_TRUE(js->callFunctionGetResultAsInt("run", 0, nullptr, n, -1, true));
    EXPECT_EQ(n, 2);
  }
  EXPECT_FALSE(js->overran());
  // Outside a script call a sleep has the whole limit.
  EXPECT_DOUBLE_EQ(scriptCallSecondsLeft(), kScriptTimeLimitSeconds);
}

// An array of 1024 references to itself is 1024^8 values at the depth limit: the conversion stops at the
// node budget instead.
TEST(JavaScript, ArgumentConversionIsBoundedInTotal) {
  auto js = ZRJavaScript::create(
      "function run() { var a = []; for (var i = 0; i < 1024; i++) a.push(a); note(a, a, 'x'); }");
  Seen seen;
  js->defineFunction("note", 3, &record, &seen);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(js->callFunction("run", 0, nullptr, true));
  EXPECT_LT(secondsSince(start), kStoppedWithin);
  std::function<int(const TJSParam&)> nodes = [&](const TJSParam& p) {
    int n = 1;
    for (const TJSParam& e : p.elements) n += nodes(e);
    return n;
  };
  ASSERT_EQ(seen.arguments.size(), 3u);
  int total = 0;
  for (const TJSParam& p : seen.arguments) total += nodes(p);
  EXPECT_LE(total, kMaxParamNodes + 3);
  EXPECT_EQ(seen.arguments[0].type, TJSParam::Array);
}

// A string far longer than a parameter holds is cut without converting the whole of it.
TEST(JavaScript, AHugeStringArgumentIsCut) {
  auto js = ZRJavaScript::create(
      "function run() { var s = 'x'; for (var i = 0; i < 20; i++) s = s + s; note(s); }");
  Seen seen;
  js->defineFunction("note", 1, &record, &seen);
  ASSERT_TRUE(js->callFunction("run", 0, nullptr, true));
  ASSERT_EQ(seen.arguments.size(), 1u);
  EXPECT_EQ(seen.arguments[0].text.size(), static_cast<size_t>(kMaxParamTextBytes));
}

TEST(JavaScript, DispatchGoesToTheOwnEngineWhateverTheScriptStores) {
  const char* text =
      "var thisPointerParent = '0x1';\n"
      "function run() { thisPointerParent = '0xdeadbeef'; globalThis.funcName = 'x'; return note(1); }\n"
      "function forge() { try { note = function() { return 99; }; delete note; } catch (e) {} return "
      "note(2); }\n";
  auto first = ZRJavaScript::create(text);
  auto second = ZRJavaScript::create(text);
  ASSERT_TRUE(first->isOk());
  ASSERT_TRUE(second->isOk());
  Seen one, two;
  first->defineFunction("note", 1, &record, &one);
  second->defineFunction("note", 1, &record, &two);
  int n = 0;
  EXPECT_TRUE(first->callFunctionGetResultAsInt("run", 0, nullptr, n, -1, true));
  EXPECT_TRUE(second->callFunctionGetResultAsInt("run", 0, nullptr, n, -1, true));
  EXPECT_TRUE(second->callFunctionGetResultAsInt("run", 0, nullptr, n, -1, true));
  EXPECT_EQ(one.calls, 1);
  EXPECT_EQ(two.calls, 2);
  // The native global can be neither replaced nor deleted.
  EXPECT_TRUE(first->callFunctionGetResultAsInt("forge", 0, nullptr, n, -1, true));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(one.calls, 2);
  // A second definition replaces the first.
  Seen other;
  first->defineFunction("note", 1, &record, &other);
  first->callFunction("run", 0, nullptr, true);
  EXPECT_EQ(other.calls, 1);
  EXPECT_EQ(one.calls, 2);
}

}  // namespace
