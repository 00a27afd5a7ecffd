/*
 * Drives the connected hardware controllers: a fixed table of slots, each holding one controller
 * tied to a MIDI input or a HID device and, once matched, to a controller script. MIDI messages
 * arrive on the driver thread and are only queued, tagged with slot and generation;
 * processControllerMidiQueue drains them under controllersLock and calls the scripts.
 * SendTickToAll, also under the lock, runs queued skin callbacks, requested reloads, HID rescans
 * and each controller's tick, which finishes matching, calls controllerInit once, exchanges HID
 * reports and calls timerTick. Atomic slot views let other threads ask what is connected without
 * the lock.
 */
#include "controllers/zr_hardware_controller.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/zr_lock_free_queue.h"
#include "common/zr_logging.h"
#include "controllers/controller_call_table.h"
#include "controllers/controller_host.h"
#include "controllers/controller_notifications.h"
#include "controllers/controller_script_api.h"
#include "controllers/zr_controller_script.h"
#include "controllers/zr_hid.h"
#include "controllers/zr_javascript.h"
#include "soundio/zr_midi_ports.h"

namespace {

// Slot i holds the controller whose FSelfId is i, the id passed first to its script; null marks a
// free slot.
ZRHardwareController* instances[kMaxControllers] = {};
// Cycles from 0 to 15 and is passed to each SendTick; controllers without a HID device act only on
// even values.
int tickNo = 0;

// What the main thread may ask of the table without the controllers' lock (held by the tick for as long as
// a script call runs): each slot's rows and whether a script drives it, written under the lock.
struct SlotView {
  // publishView sets this last and destroySlot clears it before deleting, so a reader that sees
  // true sees rows already stored.
  std::atomic<bool> used{false};
  std::atomic<int> midiInput{-1};
  std::atomic<int> hidIndex{-1};
  std::atomic<bool> scripted{false};
};
SlotView views[kMaxControllers];

// Skin-script callbacks asked for while the lock was taken: run by the next tick.
struct SkinCallback {
  std::string name;
  int a, b, c;
};
std::mutex skinCallbacksLock;
// Guarded by skinCallbacksLock rather than the controllers' lock, so a thread that could not take
// the latter can still queue; at most kMaxWaitingSkinCallbacks wait, and later ones are dropped.
std::vector<SkinCallback> skinCallbacks;

// HID devices that went away (unplugged): the HID table is read again every kHidRescanSeconds until as
// many controllers have found a device again.
int hidDevicesMissing = 0;
double hidRescanAt = 0.0;
// Each constructed controller takes the next value, starting at 1; queued messages carry it, so
// ones from a controller since replaced in the same slot can be told apart.
std::atomic<uint32_t> generations{0};
// Set from any thread by requestControllersReload; the next tick takes it with exchange, so
// several requests before one tick cause a single reload.
std::atomic<bool> reloadRequested{false};
std::unique_ptr<ZRJavaScript> skinScript;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Every controller time (identity-request age, HID rescan schedule) is read through this pointer,
// which tests can replace; null given to the setter restores the steady clock.
std::atomic<double (*)()> clockFn{&steadySeconds};

struct QueuedMidi {
  int slot = -1;
  uint32_t generation = 0;
  int kind = -1;  // -1 a message, -128 the MIDI setup changed
  int status = 0, channel = 0, data1 = -1, data2 = -1, offsetMs = 0;
};
constexpr int kKindMessage = -1;
constexpr int kKindSetupChanged = -128;

ZRLockFreeQueue<QueuedMidi>& queue() {
  // Created on first use and never freed.
  static auto* q = new ZRLockFreeQueue<QueuedMidi>();
  return *q;
}
std::atomic<uint64_t> drops{0};
std::atomic<uint64_t> dropsReported{0};

// Keeps the newest messages: when the approximate size reaches kControllerMidiQueueCapacity, one
// oldest entry is removed and counted in drops before the new one is added.
void put(const QueuedMidi& m) {
  ZRLockFreeQueue<QueuedMidi>& q = queue();
  if (q.size_approx() >= static_cast<size_t>(kControllerMidiQueueCapacity)) {
    QueuedMidi oldest;
    if (q.try_dequeue(oldest)) drops.fetch_add(1, std::memory_order_relaxed);
  }
  q.enqueue(m);
}

void midiSetupChanged(int code) {
  // Only kMidiSetupChanged is queued; the drain answers it with a full rebuild on the controllers'
  // thread.
  if (code != kMidiSetupChanged) return;
  QueuedMidi m;
  m.kind = kKindSetupChanged;
  put(m);
}

// Upper-case hex, two digits per byte of [from, to): bytes 0x00 0x20 0x29 give "002029", and from
// >= to gives an empty string.
std::string hexOf(const unsigned char* data, int from, int to) {
  std::string out;
  char two[3];
  for (int i = from; i < to; ++i) {
    std::snprintf(two, sizeof two, "%02X", data[i]);
    out += two;
  }
  return out;
}

// Calls a contract function of the bound script with the controller's id first.
void callScript(ZRJavaScript* js, const char* name, std::vector<TJSParam> arguments) {
  // A null engine (no script, or one that failed to reload or is switched off) makes the call do
  // nothing; the result is ignored.
  if (js == nullptr) return;
  js->callFunction(name, static_cast<int>(arguments.size()), arguments.data(), false);
}

}  // namespace

// Recursive because a locked tick or drain calls reinitializeAllConnectedControllers, which takes
// it again on the same thread.
std::recursive_mutex& controllersLock() {
  static std::recursive_mutex lock;
  return lock;
}

void setControllerClockForTesting(double (*clock)()) {
  clockFn.store(clock != nullptr ? clock : &steadySeconds);
}

ZRHardwareController* ZRHardwareController::Create(int midiInput, int hidIndex, int* slot) {
  // The duplicate check comes first: if any controller already uses this MIDI input or HID row (-1
  // means none and is not compared), nothing is created. Otherwise the first free slot is used; a
  // full table also returns null, with *slot left at -1.
  if (slot != nullptr) *slot = -1;
  for (ZRHardwareController* c : instances) {
    if (c == nullptr) continue;
    if ((midiInput != -1 && c->midiIn_ == midiInput) || (hidIndex != -1 && c->hid_ == hidIndex))
      return nullptr;
  }
  for (int i = 0; i < kMaxControllers; ++i) {
    if (instances[i] != nullptr) continue;
    // Published before construction ends: the MIDI input may deliver while the rest is set up.
    instances[i] = new ZRHardwareController(i, midiInput, hidIndex);
    if (slot != nullptr) *slot = i;
    // A HID row wins when both are given; publishView runs only after matching, so the view's
    // scripted flag reflects any binding made during construction.
    if (hidIndex >= 0) {
      instances[i]->constructHid();
    } else {
      instances[i]->constructMidi();
    }
    instances[i]->publishView();
    return instances[i];
  }
  return nullptr;
}

void ZRHardwareController::DestroyAll(int kind) {
  // kind 0 destroys MIDI controllers only, 1 HID ones only, and any other value all of them. A
  // controller with neither a MIDI input nor a HID row (its HID open failed) counts as HID.
  for (int i = 0; i < kMaxControllers; ++i) {
    ZRHardwareController* c = instances[i];
    if (c == nullptr) continue;
    const bool isHid = c->hid_ >= 0 || c->midiIn_ < 0;
    if (kind == 0 && isHid) continue;
    if (kind == 1 && !isHid) continue;
    destroySlot(i);
  }
}

void ZRHardwareController::destroySlot(int slot) {
  ZRHardwareController* c = instances[slot];
  if (c == nullptr) return;
  // The script says goodbye while its controller is still in the table: what it sends then (LEDs off)
  // reaches the device.
  c->shutDownScript();
  // The slot is freed before the view and the delete; the destructor's second shutDownScript does
  // nothing, since in_ is gone and initCalled_ is false.
  instances[slot] = nullptr;
  views[slot].used.store(false);
  delete c;
}

int ZRHardwareController::connectHidControllers() {
  ZRControllerScripts& scripts = controllerScripts();
  int opened = 0;
  const int hidTotal = getTotalHIDControllers();
  for (int h = 0; h < hidTotal; ++h) {
    ZRHidDeviceInfo info;
    if (!getHIDController(h, info)) continue;
    // Every script whose HID ids match this row calls Create for it, and Create returns null for a
    // row some controller already holds; only controllers whose device opened are counted.
    for (int i = 0; i < scripts.totalScripts(); ++i) {
      if (!scripts.at(i)->matchesHID_USB(info.vendorId, info.productId)) continue;
      ZRLOG("trying to connect to HID device %04X:%04X to '%s'", static_cast<unsigned>(info.vendorId),
            static_cast<unsigned>(info.productId), scripts.at(i)->path().c_str());
      ZRHardwareController* c = Create(-1, h, nullptr);
      if (c != nullptr && c->hidDevice_ != nullptr) ++opened;
    }
  }
  return opened;
}

void ZRHardwareController::rescanHidControllers() {
  scanHIDControllers();
  // A controller keeps its device by path (the rows may have moved); one whose device is gone goes.
  for (int i = 0; i < kMaxControllers; ++i) {
    ZRHardwareController* c = instances[i];
    if (c == nullptr || c->midiIn_ >= 0) continue;
    int row = -1;
    ZRHidDeviceInfo info;
    // A controller whose device was closed (lost) skips the search, so its row stays -1 and it is
    // destroyed; connectHidControllers below makes a fresh controller if the device is back.
    for (int h = 0; c->hidDevice_ != nullptr && h < getTotalHIDControllers() && row < 0; ++h) {
      if (getHIDController(h, info) && info.path == c->hidPath_) row = h;
    }
    if (row < 0) {
      destroySlot(i);
    } else {
      c->hid_ = row;
      c->publishView();
    }
  }
  const int found = connectHidControllers();
  // Each device opened again settles one missing device, with a floor of 0; the next rescan is
  // scheduled even when some are still missing.
  hidDevicesMissing = std::max(0, hidDevicesMissing - found);
  hidRescanAt = clockFn.load()() + kHidRescanSeconds;
  if (found > 0) ZRLOG("HID: %d controller device(s) found again", found);
}

ZRHardwareController* ZRHardwareController::at(int id) {
  if (id < 0 || id >= kMaxControllers) return nullptr;
  return instances[id];
}

bool ZRHardwareController::IsMidiDeviceConnectedAndHasScriptAssigned(int midiInput) {
  // Reads only the atomic views, without the lock; the first used slot with this input decides.
  for (const SlotView& v : views) {
    if (v.used.load() && v.midiInput.load() == midiInput) return v.scripted.load();
  }
  return false;
}

bool ZRHardwareController::IsHidDeviceConnectedAndHasScriptAssigned(int hidIndex) {
  for (const SlotView& v : views) {
    if (v.used.load() && v.hidIndex.load() == hidIndex) return v.scripted.load();
  }
  return false;
}

int ZRHardwareController::getControllersConnected(int kind) {
  int n = 0;
  for (const SlotView& v : views) {
    if (!v.used.load()) continue;
    // kind -1 counts every slot, 1 counts HID and any other value MIDI; a slot without a MIDI
    // input counts as HID.
    const bool isHid = v.midiInput.load() < 0;
    if (kind == -1 || (kind == 1) == isHid) ++n;
  }
  return n;
}

void ZRHardwareController::publishView() {
  SlotView& v = views[FSelfId];
  v.midiInput.store(midiIn_);
  v.hidIndex.store(hid_);
  // scripted means bound to an actual script, not merely matched with index -1.
  v.scripted.store(matched() && scriptIndex() >= 0);
  v.used.store(true);
}

// generation_ is the counter's new value, so the first controller gets 1.
ZRHardwareController::ZRHardwareController(int slot, int midiInput, int hidIndex)
    : FSelfId(slot), generation_(generations.fetch_add(1) + 1), midiIn_(midiInput), hid_(hidIndex) {}

// Binding to -1 still marks the controller matched: matching stops and it stays without a script.
// scriptIndex_ is stored before matched_, which uses release order, so a reader that acquires
// matched_ as true also sees the index.
void ZRHardwareController::bindScript(int index, const char* how) {
  scriptIndex_.store(index, std::memory_order_relaxed);
  matched_.store(true, std::memory_order_release);
  views[FSelfId].scripted.store(index >= 0);
  if (index < 0) return;
  ZRControllerScript* s = controllerScripts().at(index);
  ZRLOG("controller MIDI [%X] FSelfId=%d matched to script '%s' [using %s]",
        static_cast<unsigned>(generation_), FSelfId, s != nullptr ? s->path().c_str() : "", how);
}

// Matching order: USB ids first (binding, and choosing an output with the same ids), then choosing
// an output by name, then an identity request whose reply binds by SysEx, and after
// kNameMatchDelaySeconds, SendTick's fallback to the input name.
void ZRHardwareController::constructMidi() {
  in_ = std::make_unique<ZRMidiIn>(midiIn_, &ZRHardwareController::midiMessage,
                                   &ZRHardwareController::midiSysex, this);
  ZRControllerScripts& scripts = controllerScripts();
  const int vid = getMidiDeviceInputVID(midiIn_);
  const int pid = getMidiDeviceInputPID(midiIn_);
  const std::vector<ZRMidiPortRow> outputs = getMidiOutputRows();
  const std::string name = getMidiDeviceInputName(midiIn_);
  // Devices that report no USB ids (0) go straight to name and SysEx matching.
  if (vid > 0 && pid > 0) {
    for (int i = 0; i < scripts.totalScripts(); ++i) {
      if (!scripts.at(i)->matchesMIDI_USB(vid, pid)) continue;
      // The first script matching by ids binds even when no output has the same ids; midiOut_ then
      // stays as it was and the log says IN only.
      for (size_t o = 0; o < outputs.size(); ++o) {
        if (outputs[o].vendorId == vid && outputs[o].productId == pid) {
          midiOut_ = static_cast<int>(o);
          break;
        }
      }
      bindScript(i, midiOut_ >= 0 ? "VID:PID, both IN/OUT" : "VID:PID, IN only");
      break;
    }
  }
  // When unmatched, an output with exactly the input's name is preferred, and failing that, the
  // first output whose name a script lists for output. These loops only choose the output and bind
  // no script.
  if (!matched()) {
    for (size_t o = 0; o < outputs.size() && midiOut_ < 0; ++o) {
      if (outputs[o].name == name) midiOut_ = static_cast<int>(o);
    }
    for (int i = 0; i < scripts.totalScripts() && midiOut_ < 0; ++i) {
      for (size_t o = 0; o < outputs.size(); ++o) {
        if (!scripts.at(i)->matchesMIDI_nameOutput(outputs[o].name)) continue;
        midiOut_ = static_cast<int>(o);
        ZRLOG("controller MIDI [%X] FSelfId=%d -- _TRYING_ to match output of script '%s' to '%s'",
              static_cast<unsigned>(generation_), FSelfId, scripts.at(i)->path().c_str(),
              outputs[o].name.c_str());
        break;
      }
    }
  }
  out_ = std::make_unique<ZRMidiOut>(midiOut_);
  ZRLOG("ZRHardwareController constructor in:%d, out:%d", midiIn_, midiOut_);
  // Only unmatched inputs send the request; requestTime_ starts the delay before SendTick falls
  // back to the input name.
  if (!matched()) {
    static const unsigned char kIdentityRequest[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    out_->outlong(kIdentityRequest, sizeof kIdentityRequest);
    requestTime_ = clockFn.load()();
    ZRLOG("sysex id request sent");
  }
}

void ZRHardwareController::constructHid() {
  ZRLOG("ZRHardwareController -- opening HID device");
  ZRHidDeviceInfo info;
  if (getHIDController(hid_, info)) hidDevice_ = hidBackend()->open(info.path);
  // The path is kept even when the open fails; the rescan finds the controller's device again by
  // this path, not by row.
  hidPath_ = info.path;
  if (hidDevice_ == nullptr) {
    ZRLOG("ZRHardwareController -- ERROR opening HID device");
    // A failed open leaves the controller unmatched with no MIDI input, so its tick never reaches
    // a script.
    hid_ = -1;
    return;
  }
  ZRControllerScripts& scripts = controllerScripts();
  int found = -1;
  // There is no break: when several scripts match, the last in table order is kept, and each match
  // is logged.
  for (int i = 0; i < scripts.totalScripts(); ++i) {
    if (scripts.at(i)->matchesHID_USB(info.vendorId, info.productId)) {
      found = i;
      ZRLOG("controller HID [%X] FSelfId=%d matched to script '%s' [using VID %X / PID %X]",
            static_cast<unsigned>(generation_), FSelfId, scripts.at(i)->path().c_str(),
            static_cast<unsigned>(info.vendorId), static_cast<unsigned>(info.productId));
    }
  }
  scriptIndex_.store(found, std::memory_order_relaxed);
  // Marked matched even with -1, so a HID device with no script is never matched again.
  matched_.store(true, std::memory_order_release);
}

void ZRHardwareController::shutDownScript() {
  // Input first: closing waits for a MIDI callback in flight, none follows.
  in_.reset();
  // controllerDeinit follows only a controllerInit, and at most once, because initCalled_ is
  // cleared first.
  if (matched() && scriptIndex() >= 0 && initCalled_) {
    initCalled_ = false;
    callScript(script(), "controllerDeinit", {TJSParam::ofInt(FSelfId)});
  }
}

ZRHardwareController::~ZRHardwareController() {
  // shutDownScript runs before the HID device and MIDI output close, so the script's goodbye sends
  // can still go out.
  shutDownScript();
  scriptIndex_.store(-1);
  hidDevice_.reset();
  out_.reset();
}

// Through getScript this may reload an unloaded engine; it returns null when unmatched, bound to
// -1, or when the engine is unavailable.
ZRJavaScript* ZRHardwareController::script() {
  if (!matched()) return nullptr;
  ZRControllerScript* s = controllerScripts().at(scriptIndex());
  return s != nullptr ? s->getScript() : nullptr;
}

void ZRHardwareController::midiMessage(void* user, int status, int channel, int data1, int data2,
                                       int offsetMs) {
  // Runs on the MIDI driver thread and only queues a copy with slot and generation; the script
  // sees it when the queue is drained under the lock.
  auto* self = static_cast<ZRHardwareController*>(user);
  QueuedMidi m;
  m.slot = self->FSelfId;
  m.generation = self->generation_;
  m.status = status;
  m.channel = channel;
  m.data1 = data1;
  m.data2 = data2;
  m.offsetMs = offsetMs;
  put(m);
}

void ZRHardwareController::midiSysex(void* user, const unsigned char* data, int size) {
  // SysEx is handled at once on the driver thread, not queued.
  static_cast<ZRHardwareController*>(user)->MIDICallbackSysExDriverThread(data, size);
}

bool sysexIdentityReply(const unsigned char* data, int size, std::string& identityHex) {
  identityHex.clear();
  // More than 9 bytes are needed and four fixed header bytes must match; byte 2 is not checked.
  // identityHex is the hex of the bytes from index 5, at most kMaxSysexIdentityBytes of them, and
  // empty when false.
  if (data == nullptr || size <= 9) return false;
  if (data[0] != 0xF0 || data[1] != 0x7E || data[3] != 0x06 || data[4] != 0x02) return false;
  identityHex = hexOf(data, 5, std::min(size, 5 + kMaxSysexIdentityBytes));
  return true;
}

void ZRHardwareController::MIDICallbackSysExDriverThread(const unsigned char* data, int size) {
  if (data == nullptr || size <= 0) return;
  std::string identity;
  const bool reply = sysexIdentityReply(data, size, identity);
  // Only an identity reply to an unmatched controller binds. Only scripts of type 0 (MIDI, loaded
  // correctly) take part, and the first in table order wins, so user scripts come before resource
  // ones.
  if (reply && !matched()) {
    ZRControllerScripts& scripts = controllerScripts();
    for (int i = 0; i < scripts.totalScripts(); ++i) {
      ZRControllerScript* s = scripts.at(i);
      if (s->getDeviceType() == 0 && s->matchesMIDI_sysexid(identity)) {
        bindScript(i, "sysex id");
        break;
      }
    }
  }
  ZRLOG("SysEx ID (size:%d) '%s', full '%s'", size,
        hexOf(data, std::min(size, 5), std::min(size, 10)).c_str(), identity.c_str());
}

void ZRHardwareController::MIDICallbackGuiThread(int status, int channel, int data1, int data2,
                                                 int offsetMs) {
  // A controller bound to a MIDI-type script passes its id, status, channel and both data bytes to
  // messageReceived, but not offsetMs. A binding to a HID-type script drops the message. Unmatched
  // controllers, and those bound to -1, hand it to the host.
  if (matched() && scriptIndex() >= 0) {
    ZRControllerScript* s = controllerScripts().at(scriptIndex());
    if (s != nullptr && s->getDeviceType() == 0) {
      callScript(script(), "messageReceived",
                 {TJSParam::ofInt(FSelfId), TJSParam::ofInt(status), TJSParam::ofInt(channel),
                  TJSParam::ofInt(data1), TJSParam::ofInt(data2)});
    }
    return;
  }
  if (ZRControllerHost* host = controllerHost()) host->unmatchedMidi(status, channel, data1, data2, offsetMs);
}

void ZRHardwareController::SendTick(int tick) {
  if (hidLost_) return;
  // Controllers without a HID device run on even ticks only: 8 of every 16.
  if (hidDevice_ == nullptr && tick % 2 != 0) return;
  // After kNameMatchDelaySeconds without a SysEx match the input name decides; bindScript runs
  // even with -1, so this fallback is tried once.
  if (!matched() && midiIn_ >= 0 && clockFn.load()() - requestTime_ >= kNameMatchDelaySeconds) {
    const std::string name = getMidiDeviceInputName(midiIn_);
    ZRControllerScripts& scripts = controllerScripts();
    int found = -1;
    for (int i = 0; i < scripts.totalScripts() && found < 0; ++i) {
      if (scripts.at(i)->matchesMIDI_nameInput(name)) found = i;
    }
    bindScript(found, "device name");
  }
  if (!matched() || scriptIndex() < 0) return;
  // controllerInit is called on the first tick after binding, before any timerTick.
  if (!initCalled_) {
    initCalled_ = true;
    callScript(script(), "controllerInit", {TJSParam::ofInt(FSelfId)});
  }
  if (hidDevice_ != nullptr) {
    // Dirty output pages go out before reading, each send capped by the size of the last written
    // report and by kHidOutBytes.
    hidPages_.SendAllDirtyHIDOutPages(
        [this](const unsigned char* bytes, int size) { return SendHID(bytes, size); },
        std::min(hidSizeOut_, kHidOutBytes));
    unsigned char report[kHidReportBytes];
    // Up to kHidReadsPerTick reports are read per tick; a read of 0 bytes means none is waiting.
    for (int reads = 0; reads < kHidReadsPerTick; ++reads) {
      const int n = hidDevice_->read(report, sizeof report);
      if (n < 0) {
        // The device is gone (unplugged): closed once, and looked for again until it is back.
        ZRLOG("HID: unable to read");
        ZRLOG("HID: controller FSelfId=%d lost its device '%s'; looking for it every %.0f s", FSelfId,
              hidPath_.c_str(), kHidRescanSeconds);
        hidDevice_.reset();
        hidLost_ = true;
        ++hidDevicesMissing;
        hidRescanAt = clockFn.load()() + kHidRescanSeconds;
        return;
      }
      if (n == 0) break;
      hidSizeIn_ = n;
      // Only the bytes of this report: a field beyond them is not read from an earlier, longer one.
      if (hidPages_.hasInPages()) {
        hidPages_.processHidActionChanges(report, n,
                                          [this](const std::string& action, int deck, float value) {
                                            SendActionNotificationFloat(action.c_str(), deck, value);
                                          });
      }
    }
  }
  // timerTick follows input handling; a lost device returned earlier, so no tick reaches its
  // script.
  callScript(script(), "timerTick", {TJSParam::ofInt(FSelfId)});
}

void ZRHardwareController::SendTickToAll() {
  // Every step runs under the lock, in order: deferred work, queued skin callbacks, a requested
  // reload, a due HID rescan, then each controller's tick.
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  runDeferredScriptWork();
  std::vector<SkinCallback> waiting;
  {
    std::lock_guard<std::mutex> g(skinCallbacksLock);
    // Swapped out under skinCallbacksLock and run afterwards, so callbacks queued while these run
    // wait for the next tick.
    waiting.swap(skinCallbacks);
  }
  for (const SkinCallback& w : waiting) callSkinScriptCallback(w.name.c_str(), w.a, w.b, w.c);
  if (reloadRequested.exchange(false)) reinitializeAllConnectedControllers(true);
  if (hidDevicesMissing > 0 && clockFn.load()() >= hidRescanAt) rescanHidControllers();
  tickNo = (tickNo + 1) % 16;
  for (int i = 0; i < kMaxControllers; ++i) {
    if (instances[i] != nullptr) instances[i]->SendTick(tickNo);
  }
}

void ZRHardwareController::SendNotification(const char* name, int deck, int value, double number,
                                            const char* text) {
  // Unbound controllers get nothing; a null name or text becomes an empty string, and number
  // reaches the script as a float.
  if (!matched() || scriptIndex() < 0) return;
  callScript(script(), "notificationReceived",
             {TJSParam::ofInt(FSelfId), TJSParam::ofString(name != nullptr ? name : ""),
              TJSParam::ofInt(deck), TJSParam::ofInt(value), TJSParam::ofFloat(static_cast<float>(number)),
              TJSParam::ofString(text != nullptr ? text : "")});
}

void ZRHardwareController::SendActionNotificationFloat(const char* name, int deck, float value) {
  if (!matched() || scriptIndex() < 0) return;
  callScript(script(), "actionReceived",
             {TJSParam::ofInt(FSelfId), TJSParam::ofString(name != nullptr ? name : ""),
              TJSParam::ofInt(deck), TJSParam::ofFloat(value)});
}

void ZRHardwareController::SendNotificationToAll(const char* name, int deck, int value, double number,
                                                 const char* text) {
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  for (ZRHardwareController* c : instances) {
    if (c != nullptr) c->SendNotification(name, deck, value, number, text);
  }
  // The skin script gets every notification except onbeat and beatPos, with -1 as its id.
  if (skinScript != nullptr && name != nullptr && std::strcmp(name, "onbeat") != 0 &&
      std::strcmp(name, "beatPos") != 0) {
    callScript(
        skinScript.get(), "notificationReceived",
        {TJSParam::ofInt(-1), TJSParam::ofString(name), TJSParam::ofInt(deck), TJSParam::ofInt(value),
         TJSParam::ofFloat(static_cast<float>(number)), TJSParam::ofString(text != nullptr ? text : "")});
  }
}

bool ZRHardwareController::SendHID(const unsigned char* bytes, int size) {
  // Refused when there is no device, no bytes, or more than kHidOutBytes; a failed write is logged
  // with at most its first 32 bytes.
  if (hidDevice_ == nullptr || bytes == nullptr || size <= 0 || size > kHidOutBytes) return false;
  const int written = hidDevice_->write(bytes, size);
  if (written < 0) {
    ZRLOG("HID: write of %d bytes failed: %s", size, hexOf(bytes, 0, std::min(size, 32)).c_str());
    return false;
  }
  // The written size caps the page flushes of later ticks.
  hidSizeOut_ = written;
  return true;
}

void ZRHardwareController::setColorTable(std::vector<ColorPair> table) {
  ZRLOG("setColorTable with %d colors", static_cast<int>(table.size()));
  colors_ = std::move(table);
}

std::string ZRHardwareController::getNearestColorInTable(float red, float green, float blue) const {
  // The red, green and blue differences are weighted 0.4, 0.6 and 0.2 before squaring, and only a
  // strictly smaller sum wins, so ties keep the first color. (0.9, 0.1, 0) against (1, 0, 0) gives
  // 0.04² + 0.06² = 0.0052. A distance of 3.0 or more, or an empty table, gives an empty string.
  double best = 3.0;
  const ColorPair* found = nullptr;
  for (const ColorPair& c : colors_) {
    const double dr = 0.4 * (c.red - red), dg = 0.6 * (c.green - green), db = 0.2 * (c.blue - blue);
    const double d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      found = &c;
    }
  }
  return found != nullptr ? found->name : "";
}

void initControllers(const std::string& userFolder, const std::string& resourceFolder) {
  // User scripts are scanned first, so they take the lower slots and win the MIDI first-match
  // searches over resource scripts.
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  ZRHardwareController::DestroyAll(-1);
  controllerScripts().clear();
  if (!userFolder.empty())
    controllerScripts().scanFolderForControllerScripts(userFolder, &defineFunctionCallback);
  if (!resourceFolder.empty()) {
    controllerScripts().scanFolderForControllerScripts(resourceFolder, &defineFunctionCallback);
  }
  MIDI_init(true, &midiSetupChanged);
  scanHIDControllers();
  reinitializeAllConnectedControllers(false);
}

void deinitControllers() {
  // Controllers go first, so their controllerDeinit runs while the scripts and MIDI are still
  // there.
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  ZRHardwareController::DestroyAll(-1);
  controllerScripts().clear();
  skinScript.reset();
  MIDI_deinit(true);
}

void reinitializeAllConnectedControllers(bool restartMidi) {
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  ZRHardwareController::DestroyAll(-1);
  // Unloading after destroying means each script's next use loads a fresh engine, and it switches
  // back on any switched-off script whose file has changed.
  controllerScripts().unloadAll();
  if (restartMidi) {
    MIDI_deinit(false);
    MIDI_init(false, nullptr);
  }
  // The HID devices are read again too: one plugged in since the start is found, one unplugged goes.
  if (restartMidi) scanHIDControllers();
  // The missing count restarts, because the controllers that had lost devices were destroyed
  // above.
  hidDevicesMissing = 0;
  // HID controllers are connected before the MIDI inputs; each MIDI input is then selected and
  // given a controller.
  ZRHardwareController::connectHidControllers();
  const int midiTotal = getMidiDeviceInputTotal();
  for (int m = 0; m < midiTotal; ++m) {
    setMidiDeviceInputSelected(m, 1);
    ZRHardwareController::Create(m, -1, nullptr);
  }
}

void requestControllersReload() {
  reloadRequested.store(true);
}

int processControllerMidiQueue() {
  // Drops since the last drain are reported before the lock is taken, and exchange makes each
  // dropped message count in one report only.
  const uint64_t dropped = drops.load(std::memory_order_relaxed);
  const uint64_t reported = dropsReported.exchange(dropped);
  if (dropped != reported) {
    ZRLOG("warning: %llu controller MIDI messages dropped (the queue was full)",
          static_cast<unsigned long long>(dropped - reported));
  }
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  int count = 0;
  QueuedMidi m;
  while (queue().try_dequeue(m)) {
    ++count;
    if (m.kind == kKindSetupChanged) {
      ZRLOG("MIDI setup has changed");
      // The rebuild replaces every controller; messages still queued from them carry old
      // generations and are skipped below.
      reinitializeAllConnectedControllers(true);
      continue;
    }
    ZRHardwareController* c = ZRHardwareController::at(m.slot);
    // Queued by a controller that a rebuild has replaced since: dropped.
    if (c == nullptr || c->generationMatches(m.generation) == false) continue;
    c->MIDICallbackGuiThread(m.status, m.channel, m.data1, m.data2, m.offsetMs);
  }
  runDeferredScriptWork();
  return count;
}

uint64_t getControllerMidiQueueDrops() {
  return drops.load(std::memory_order_relaxed);
}

void SendAllControllerNotifications(bool withValues, ZRHardwareController* controller) {
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  // Runs entirely under the lock. With withValues false every row goes out with value 0, number 0
  // and empty text. The pause follows rows 31, 63 and so on: 100 rows give 3 pauses.
  const int total = getCtrlNotifsTotal();
  for (int i = 0; i < total; ++i) {
    ZRControllerNotification row;
    if (!getCtrlNotif(i, row)) continue;
    const int value = withValues ? row.value : 0;
    const double number = withValues ? row.doubleValue : 0.0;
    const char* text = withValues ? row.text : "";
    if (controller != nullptr) {
      controller->SendNotification(row.name, row.deck, value, number, text);
    } else {
      ZRHardwareController::SendNotificationToAll(row.name, row.deck, value, number, text);
    }
    // A short breath now and then lets a slow device keep up; the whole pass stays under ~20 ms.
    if (i % 32 == 31) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool createSkinScript(const char* text) {
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  // The old skin script is dropped first, so a failed creation leaves none.
  skinScript.reset();
  if (text == nullptr || text[0] == 0) return false;
  std::unique_ptr<ZRJavaScript> js = ZRJavaScript::create(text);
  if (!js->isOk()) {
    ZRLOG("error - skin script object was not created/evaluated ok");
    return false;
  }
  defineSkinScriptFunctions(*js);
  skinScript = std::move(js);
  return true;
}

void callSkinScriptInit() {
  std::lock_guard<std::recursive_mutex> guard(controllersLock());
  callScript(skinScript.get(), "skinInit", {TJSParam::ofInt(-1)});
}

bool callSkinScriptCallback(const char* name, int a, int b, int c) {
  if (name == nullptr) return false;
  // try_lock succeeds for the thread already holding the recursive lock; when another thread holds
  // it, the call is queued for the next tick and false is returned.
  std::unique_lock<std::recursive_mutex> guard(controllersLock(), std::try_to_lock);
  if (!guard.owns_lock()) {
    std::lock_guard<std::mutex> g(skinCallbacksLock);
    if (skinCallbacks.size() < kMaxWaitingSkinCallbacks) skinCallbacks.push_back({name, a, b, c});
    return false;
  }
  if (skinScript == nullptr) return false;
  const TJSParam args[] = {TJSParam::ofInt(a), TJSParam::ofInt(b), TJSParam::ofInt(c)};
  return skinScript->callFunction(name, 3, args, false);
}
