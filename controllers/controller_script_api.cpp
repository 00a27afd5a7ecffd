/*
 * Defines the native functions that controller scripts and the skin's script can call, and the
 * filter on the settings they may touch. defineFunctionCallback gives a loaded controller script
 * the shared set plus the device functions: MIDI and HID output, HID pages, colour tables, UTF-16
 * values and the audio device. defineSkinScriptFunctions gives only the shared set. Device
 * functions take the controller's unique id as their first argument and look the controller up
 * through controllerOf on every call. Host-bound functions go through controllerHost() and do
 * nothing when no host is installed. Most argument errors are logged and still return true, so the
 * script keeps running.
 */
#include "controllers/controller_script_api.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/zr_logging.h"
#include "controllers/controller_call_table.h"
#include "controllers/controller_host.h"
#include "controllers/zr_controller_script.h"
#include "controllers/zr_hardware_controller.h"
#include "controllers/zr_javascript.h"
#include "soundio/zr_midi_ports.h"

namespace {

// Behaviour switches and amounts a controller may reasonably change; nothing that names a file, a folder,
// a device or a server, and no password.
const char* const kWritable[] = {"AutoMixFadeTime",
                                 "AutoMixLimitTrack",
                                 "AutoMixOn",
                                 "BeatMatchingWhenAutoMix",
                                 "CrossfaderCurve",
                                 "CutoffFilter",
                                 "DetectMusicalKey",
                                 "HighQualityTimeStretch",
                                 "KeyLockA",
                                 "KeyLockB",
                                 "KeyLockC",
                                 "KeyLockD",
                                 "KeyStepperSemitone",
                                 "Limiter",
                                 "PitchRange",
                                 "Random",
                                 "RemainingTime",
                                 "RememberSongEq",
                                 "ResetDeckAfterLoad",
                                 "ResetPitchAfterAutoMix",
                                 "SamplerMode",
                                 "ShowHints",
                                 "TimecodeType",
                                 "UseAutoCueing",
                                 "UseAutoGain",
                                 "UseSlipModeForLoops",
                                 "UseSlowPitchReset",
                                 "UseSoftAutoCueDetection",
                                 "UseSteadyBpmDetection",
                                 "UseSyncLock"};
// Readable in addition.
const char* const kReadable[] = {"ALatency", "AudioDevice", "ControllersConfigAudio"};

// The byte limit for one sendMidiSysEx or sendHid call.
constexpr int kMaxBytes = 256;

ZRHardwareController* controllerOf(const TJSParam* arguments, int count) {
  // With no arguments there is no id to look up. Every caller treats a null result as "no such
  // controller" and does nothing.
  if (count < 1) return nullptr;
  return ZRHardwareController::at(arguments[0].intValue);
}

// Reads a byte array argument of exactly size elements (1..kMaxBytes); false with the usage line.
bool bytesOf(int count, const TJSParam* a, std::vector<unsigned char>& out, const char* function) {
  // Checks run in this order: the argument count, a size of zero or less (refused silently), an
  // array that is not of exactly size elements, then the 256-byte cap.
  if (count != 3) {
    ZRLOG("js params error -- should be: %s(uniqueId,data,size);", function);
    return false;
  }
  const int size = a[2].intValue;
  if (size <= 0) return false;
  if (a[1].type != TJSParam::Array || static_cast<int>(a[1].elements.size()) != size) {
    ZRLOG("js params error -- should be: %s(uniqueId,data,size); -- data should be an array!", function);
    return false;
  }
  if (size > kMaxBytes) {
    ZRLOG("js params error -- %s: %d bytes, at most %d", function, size, kMaxBytes);
    return false;
  }
  // Only the low 8 bits of each element are kept, so 0x1F7 is sent as 0xF7. Elements are appended
  // to out, and callers pass an empty vector.
  for (const TJSParam& e : a[1].elements) out.push_back(static_cast<unsigned char>(e.intValue & 0xFF));
  return true;
}

bool fnCall(int count, TJSParam* a, TJSParam*, void*) {
  return callDj(count, a);
}

bool callNode(int count, TJSParam* a, TJSParam* result, void*) {
  *result = TJSParam::ofInt(-1);
  if (count < 3) {
    ZRLOG(
        "js params error -- should be: callNode('nodeName', nodeDeck, 'action'[, param1, param2, param3, "
        "'param4']); where nodeDeck is -2 (for custom controls), -1 (global controls) or >=0 (per deck "
        "controls)");
    return true;
  }
  ZRControllerHost* host = controllerHost();
  if (host == nullptr) return true;
  // Optional parameters 1 to 3 default to -1. The text parameter (argument 6) defaults to empty,
  // and is held in a local so its c_str stays valid during the host call.
  auto arg = [&](int i) { return i < count ? a[i].intValue : -1; };
  const std::string text = count > 6 ? a[6].text : std::string();
  *result = TJSParam::ofInt(host->callNode(a[0].text.c_str(), a[1].intValue, a[2].text.c_str(), arg(3),
                                           arg(4), arg(5), text.c_str()));
  return true;
}

bool callDebug(int count, TJSParam* a, TJSParam*, void*) {
  // Only a call with exactly one argument logs anything. A non-string argument logs empty quotes.
  if (count == 1) ZRLOG("js debug '%s'", a[0].type == TJSParam::String ? a[0].text.c_str() : "");
  return true;
}

bool callSendMidi(int count, TJSParam* a, TJSParam*, void*) {
  if (count != 5) {
    ZRLOG("js params error -- should be: sendMidi(uniqueId,status,channel,data1,data2);");
    return true;
  }
  ZRHardwareController* c = controllerOf(a, count);
  // A status or channel of -1 means "send nothing".
  if (c == nullptr || c->midiOut() == nullptr || a[1].intValue == -1 || a[2].intValue == -1) return true;
  // Status and channel are combined with OR, so status 0x90 with channel 3 sends 0x93. Each byte
  // is masked to 8 bits.
  c->midiOut()->out((a[1].intValue | a[2].intValue) & 0xFF, a[3].intValue & 0xFF, a[4].intValue & 0xFF);
  return true;
}

bool callSendMidiSysEx(int count, TJSParam* a, TJSParam*, void*) {
  std::vector<unsigned char> bytes;
  if (!bytesOf(count, a, bytes, "sendMidiSysEx")) return true;
  ZRHardwareController* c = controllerOf(a, count);
  if (c != nullptr && c->midiOut() != nullptr)
    c->midiOut()->outlong(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

bool callSendHid(int count, TJSParam* a, TJSParam*, void*) {
  std::vector<unsigned char> bytes;
  if (!bytesOf(count, a, bytes, "sendHid")) return true;
  if (ZRHardwareController* c = controllerOf(a, count))
    c->SendHID(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

// The engine value of name for deck; false for a deck above 1 (0 to the script).
bool readValue(int count, TJSParam* a, int& type, int& value, double& number, std::string& text) {
  type = 0;
  // The deck defaults to -1 and the scrolling size to -1 when the script leaves them out.
  const int deck = count > 1 ? a[1].intValue : -1;
  const int scroll = count > 2 ? a[2].intValue : -1;
  // A deck above 1 is not asked for. Callers then leave their result at 0.
  if (deck > 1) return false;
  ZRControllerHost* host = controllerHost();
  if (host == nullptr) return false;
  // Any deck below -1 is passed as -1.
  host->getValue(a[0].text.c_str(), deck < -1 ? -1 : deck, value, number, text, type, scroll);
  return true;
}

bool callGetValue(int count, TJSParam* a, TJSParam* result, void*) {
  // This is the one case here that returns false to the script: a call with no name.
  if (count < 1) return false;
  int type = 0, value = 0;
  double number = 0;
  std::string text;
  *result = TJSParam::ofInt(0);
  if (!readValue(count, a, type, value, number, text)) return true;
  // Host type 1 becomes an int, 2 a float and 3 a string. Type 0, an unknown name, leaves the 0
  // set above.
  if (type == 1) *result = TJSParam::ofInt(value);
  if (type == 2) *result = TJSParam::ofFloat(static_cast<float>(number));
  if (type == 3) *result = TJSParam::ofString(text);
  return true;
}

bool callGetValueAsUTF16Array(int count, TJSParam* a, TJSParam* result, void*) {
  if (count < 1) {
    ZRLOG("js params error -- should be: var array1 = getValueUTF16(name[,deck=-1,useScrollingSize=-1]);");
    return false;
  }
  int type = 0, value = 0;
  double number = 0;
  std::string text;
  *result = TJSParam::ofInt(0);
  if (!readValue(count, a, type, value, number, text)) return true;
  if (type == 1) *result = TJSParam::ofInt(value);
  if (type == 2) *result = TJSParam::ofFloat(static_cast<float>(number));
  if (type != 3) return true;
  // Text is cut to kMaxParamTextBytes before conversion. If the cut splits a multi-byte sequence,
  // its lead byte fails the length test below and is passed on as a unit of its own.
  text.resize(std::min(text.size(), static_cast<size_t>(kMaxParamTextBytes)));
  std::vector<unsigned> units;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < text.size() + 0) {
      cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
           (text[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
      n = 2;
    }
    // Code points above the basic plane become a surrogate pair. Example: bytes F0 9F 8E B5 give
    // 0x1F3B5. 0x1F3B5 minus 0x10000 is 0xF3B5, which gives the pair 0xD83C and 0xDFB5.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(0xD800 + (cp >> 10));
      units.push_back(0xDC00 + (cp & 0x3FF));
    } else {
      units.push_back(cp);
    }
    i += n;
  }
  result->type = TJSParam::Array;
  // There are never more units than bytes, so this length always leaves at least one zero unit at
  // the end. Example: "é" (C3 A9) gives unit 0x00E9, written as 0xE9 then 0x00, and is padded with
  // four zeros to 6 elements.
  const size_t total = 2 * text.size() + 2;
  for (unsigned u : units) {
    // Each unit is written low byte first, then high byte.
    result->elements.push_back(TJSParam::ofInt(static_cast<int>(u & 0xFF)));
    result->elements.push_back(TJSParam::ofInt(static_cast<int>(u >> 8)));
  }
  while (result->elements.size() < total) result->elements.push_back(TJSParam::ofInt(0));
  return true;
}

bool callSendAllNotifications(int count, TJSParam* a, TJSParam*, void*) {
  if (count != 2) {
    ZRLOG("js params error -- should be: callSendAllNotifications(uniqueId,useCurrentState);");
    return true;
  }
  // The second argument is read as a flag: any non-zero value selects the current state.
  if (ZRHardwareController* c = controllerOf(a, count)) SendAllControllerNotifications(a[1].intValue != 0, c);
  return true;
}

bool callGetId(int count, TJSParam* a, TJSParam* result, void*) {
  *result = TJSParam::ofInt(-1);
  if (count < 1) {
    ZRLOG(
        "js params error -- should be: getId('name'[,deckNumber=-2]); where deckNumber is -2 (for custom "
        "controls), -1 (global controls) or >=0 (per deck controls)");
    return true;
  }
  if (ZRControllerHost* host = controllerHost()) {
    *result = TJSParam::ofInt(host->getId(a[0].text.c_str(), count > 1 ? a[1].intValue : -2));
  }
  return true;
}

bool callGetSetting(int count, TJSParam* a, TJSParam* result, void*) {
  if (count < 1) {
    ZRLOG("js getSetting error: getSetting(name[,defaultValue]);");
    return false;
  }
  ZRControllerHost* host = controllerHost();
  if (host == nullptr || !host->hasSettings()) {
    ZRLOG("js getSetting error: Preferences object doesn't exist (yet)");
    return false;
  }
  *result = count > 1 ? a[1] : TJSParam::ofInt(-1);
  if (!scriptMayUseSetting(a[0].text.c_str(), false)) {
    ZRLOG("js getSetting error: '%s' is not for scripts", a[0].text.c_str());
    return true;
  }
  TJSParam value;
  if (host->getSetting(a[0].text.c_str(), value)) *result = value;
  return true;
}

bool callSetSetting(int count, TJSParam* a, TJSParam*, void*) {
  if (count != 2) {
    ZRLOG("js setSetting error: setSetting(nameOfSetting, valueOfSetting);");
    return false;
  }
  ZRControllerHost* host = controllerHost();
  if (host == nullptr || !host->hasSettings()) {
    ZRLOG("js setSetting error: Preferences object doesn't exist (yet)");
    return false;
  }
  // Arrays are refused before the general type test so they get their own message. Only Float and
  // String values pass on.
  if (a[1].type == TJSParam::Array) {
    ZRLOG("js setSetting error: setting value can not be an array");
    return true;
  }
  if (a[1].type != TJSParam::Float && a[1].type != TJSParam::String) {
    ZRLOG("js setSetting error: setting value unknown data type");
    return true;
  }
  if (!scriptMayUseSetting(a[0].text.c_str(), true)) {
    ZRLOG("js setSetting error: '%s' is not for scripts", a[0].text.c_str());
    return true;
  }
  // Applying a setting may reach the toolkit: the main thread does it.
  const std::string key = a[0].text;
  // The key and value are copied, because the argument array does not outlive this call. A
  // getSetting made straight after may still see the old value.
  const TJSParam value = a[1];
  host->runOnMainThread([host, key, value] { host->setSetting(key.c_str(), value); });
  return true;
}

bool callSetAudioDevice(int count, TJSParam* a, TJSParam* result, void*) {
  if (count != 1 || a[0].type != TJSParam::String) {
    ZRLOG("js setAudioDevice error: setSetting('audio device name1|||audio device name2|||name3, etc');");
    return false;
  }
  ZRControllerHost* host = controllerHost();
  if (host == nullptr || !host->hasSettings()) {
    ZRLOG("js setAudioDevice error: Preferences object doesn't exist (yet)");
    return false;
  }
  *result = TJSParam::ofBool(host->setAudioDevice(a[0].text));
  return true;
}

bool decodeColour(const std::string& text, float& r, float& g, float& b) {
  unsigned value = 0;
  // Accepts only "#" followed by six hex digits. Example: "#00FF00" gives value 0x00FF00, so red
  // 0, green 1.0 and blue 0.
  if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%6x", &value) != 1) return false;
  r = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
  g = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
  b = static_cast<float>(value & 0xFF) / 255.0f;
  return true;
}

bool callSetColorTable(int count, TJSParam* a, TJSParam*, void*) {
  if (count != 3) {
    ZRLOG("js params error -- should be: setColorTable(uniqueId,data,size);");
    return true;
  }
  const int size = a[2].intValue;
  // data holds pairs of [colour, name], one pair per entry, with 1 to 1024 entries. Longer arrays
  // are accepted, and the elements past 2*size are ignored.
  if (a[0].intValue == -1 || size <= 0 || size > 1024 || a[1].type != TJSParam::Array ||
      static_cast<int>(a[1].elements.size()) < 2 * size) {
    ZRLOG("js params error -- should be: setColorTable(uniqueId,data,size); -- data should be an array!");
    return true;
  }
  std::vector<ColorPair> table;
  for (int i = 0; i < size; ++i) {
    ColorPair pair;
    // A colour that does not decode leaves the pair's colour fields as ColorPair sets them.
    decodeColour(a[1].elements[static_cast<size_t>(2 * i)].text, pair.red, pair.green, pair.blue);
    const std::string& name = a[1].elements[static_cast<size_t>(2 * i + 1)].text;
    // snprintf cuts a long name to fit pair.name and always ends it with a NUL.
    std::snprintf(pair.name, sizeof pair.name, "%s", name.c_str());
    table.push_back(pair);
  }
  ZRHardwareController* c = controllerOf(a, count);
  if (c == nullptr) {
    ZRLOG("error: callSetColorTable cannot find owner object!");
    return true;
  }
  // The table is built before the controller is looked up, so an unknown id wastes that work but
  // changes nothing.
  c->setColorTable(std::move(table));
  return true;
}

bool callGetNearestColorInTable(int count, TJSParam* a, TJSParam* result, void*) {
  *result = TJSParam::ofString("");
  if (count != 2) {
    ZRLOG("js params error -- should be: getNearestColorInTable(uniqueId,originalColor);");
    return true;
  }
  float r = 0, g = 0, b = 0;
  if (a[0].intValue == -1 || a[1].text.empty() || !decodeColour(a[1].text, r, g, b)) {
    ZRLOG(
        "js params error -- should be: getNearestColorInTable(uniqueId,originalColor); -- color should be in "
        "HTML format eg. '#00FF00'");
    return true;
  }
  if (ZRHardwareController* c = controllerOf(a, count))
    *result = TJSParam::ofString(c->getNearestColorInTable(r, g, b));
  return true;
}

bool callTestArraysDebug(int count, TJSParam* a, TJSParam* result, void*) {
  // Returns a fixed nested array, for checking how arrays cross between the script and native code
  // in both directions.
  ZRJavaScript::printFuncParams("testArraysDebug", count, a);
  result->type = TJSParam::Array;
  TJSParam inner;
  inner.type = TJSParam::Array;
  inner.elements = {TJSParam::ofInt(456), TJSParam::ofFloat(456.789f)};
  result->elements = {TJSParam::ofInt(123), TJSParam::ofFloat(123.456f), TJSParam::ofBool(true),
                      TJSParam::ofString("testString"), inner};
  return true;
}

// The HID page functions: argument errors are logged and change nothing; the script always hears success.
bool fnDefineHidPage(int count, TJSParam* a, TJSParam*, void*) {
  if (count != 3) {
    ZRLOG("js params error -- should be: defineHidPage(uniqueId,pageName,isInputPage);");
    return true;
  }
  if (ZRHardwareController* c = controllerOf(a, count))
    c->hidPages().defineHidPage(a[1].text, a[2].intValue != 0);
  return true;
}

bool fnDefineHidPageDetect(int count, TJSParam* a, TJSParam*, void*) {
  if (count != 6) {
    ZRLOG("js params error -- should be: defineHidPageDetect(uniqueId,pageName,type,offset,size,value);");
    return true;
  }
  if (ZRHardwareController* c = controllerOf(a, count)) {
    c->hidPages().defineHidPageDetect(a[1].text, getControllerDataTypeFromString(a[2].text), a[3].intValue,
                                      a[4].intValue, a[5].intValue);
  }
  return true;
}

bool fnDefineHidPageAction(int count, TJSParam* a, TJSParam*, void*) {
  if (count < 6) {
    ZRLOG(
        "js params error -- should be: "
        "defineHidPageAction(uniqueId,pageName,actionName,deck,type,offset[,size,min,max,specialTypeName]);");
    return true;
  }
  ZRHardwareController* c = controllerOf(a, count);
  if (c == nullptr) return true;
  const int size = count > 6 ? a[6].intValue : -1;
  // Missing optional parameters default as follows: size -1, minimum and maximum -1.0, and special
  // kHidSpecialPlain.
  const float minimum = count > 7 ? a[7].floatValue : -1.0f;
  const float maximum = count > 8 ? a[8].floatValue : -1.0f;
  const int special = count > 9 ? getControllerSpecialTypeFromString(a[9].text) : kHidSpecialPlain;
  c->hidPages().defineHidPageAction(a[1].text, a[2].text, a[3].intValue,
                                    getControllerDataTypeFromString(a[4].text), a[5].intValue, size, minimum,
                                    maximum, special);
  return true;
}

bool fnCallHidPageAction(int count, TJSParam* a, TJSParam*, void*) {
  if (count != 4) {
    ZRLOG("js params error -- should be: callHidPageAction(uniqueId,actionName,deck,value);");
    return true;
  }
  if (ZRHardwareController* c = controllerOf(a, count))
    c->hidPages().callHidPageAction(a[1].text, a[2].intValue, a[3].floatValue);
  return true;
}

// These are the functions shared by controller scripts and the skin's script. "debug" and "alert"
// run the same handler.
void defineShared(ZRJavaScript& js) {
  js.defineFunction("call", 1, &fnCall, nullptr);
  js.defineFunction("callNode", 3, &callNode, nullptr);
  js.defineFunction("debug", 1, &callDebug, nullptr);
  js.defineFunction("alert", 1, &callDebug, nullptr);
  js.defineFunction("getValue", 1, &callGetValue, nullptr);
  js.defineFunction("getId", 2, &callGetId, nullptr);
  js.defineFunction("getSetting", 1, &callGetSetting, nullptr);
  js.defineFunction("setSetting", 2, &callSetSetting, nullptr);
  js.defineFunction("testArraysDebug", 1, &callTestArraysDebug, nullptr);
}

}  // namespace

bool scriptMayUseSetting(const char* key, bool write) {
  if (key == nullptr) return false;
  // A writable key is also readable, so only the read path goes on to kReadable.
  for (const char* k : kWritable) {
    if (std::strcmp(k, key) == 0) return true;
  }
  // A write that is not on the writable list is refused, even for a key that scripts may read.
  if (write) return false;
  for (const char* k : kReadable) {
    if (std::strcmp(k, key) == 0) return true;
  }
  return false;
}

void defineFunctionCallback(ZRControllerScript* script) {
  if (script == nullptr) return;
  // A script that is not loaded gets no functions.
  ZRJavaScript* js = script->loaded() ? script->getScript() : nullptr;
  if (js == nullptr) return;
  defineShared(*js);
  js->defineFunction("sendMidi", 5, &callSendMidi, nullptr);
  js->defineFunction("sendMidiSysEx", 3, &callSendMidiSysEx, nullptr);
  js->defineFunction("sendHid", 3, &callSendHid, nullptr);
  js->defineFunction("getValueUTF16", 1, &callGetValueAsUTF16Array, nullptr);
  js->defineFunction("callSendAllNotifications", 2, &callSendAllNotifications, nullptr);
  js->defineFunction("defineHidPage", 3, &fnDefineHidPage, nullptr);
  js->defineFunction("defineHidPageDetect", 6, &fnDefineHidPageDetect, nullptr);
  js->defineFunction("defineHidPageAction", 6, &fnDefineHidPageAction, nullptr);
  js->defineFunction("callHidPageAction", 4, &fnCallHidPageAction, nullptr);
  js->defineFunction("setAudioDevice", 1, &callSetAudioDevice, nullptr);
  js->defineFunction("setColorTable", 3, &callSetColorTable, nullptr);
  js->defineFunction("getNearestColorInTable", 2, &callGetNearestColorInTable, nullptr);
}

// The skin's script has no controller to address, so it gets only the shared functions.
void defineSkinScriptFunctions(ZRJavaScript& js) {
  defineShared(js);
}
