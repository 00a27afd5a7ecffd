#include "soundio/audio_device_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "soundio/aggregate_audio_device.h"
#include "soundio/audio_backend.h"
#include "soundio/clocked_audio_device.h"
#include "soundio/portaudio_backend.h"

TCAdevice CA_DEVICE[kAudioDeviceTableRows];
int CA_DEVs = 0;

namespace {

std::mutex settingsMutex;
ZRBuiltInAudioDevices builtInSettings;
// The scan holds one session of the system layer so that device indices stay valid while the table lives.
bool scanHoldsSession = false;

char* copyText(const char* text) {
  const size_t n = std::strlen(text);
  char* out = new char[n + 1];
  std::memcpy(out, text, n + 1);
  return out;
}

void freeRow(TCAdevice& row) {
  delete[] row.name;
  delete[] row.maker;
  row = TCAdevice{};
}

double rateOrDefault(double rate) {
  return rate > 0 ? rate : kEngineFrameRate;
}

void addOwnDevice(const char* name, ZRAudioDeviceKind kind, int inputs, int outputs, double rate) {
  // One row stays free for an aggregate device.
  if (CA_DEVs >= kAudioDeviceTableRows - 1) return;
  TCAdevice& row = CA_DEVICE[CA_DEVs];
  freeRow(row);
  row.deviceId = kOwnAudioDeviceIds + static_cast<uint32_t>(kind);
  row.name = copyText(name);
  row.maker = copyText("Orvel");
  row.kind = kind;
  row.inputChannels = std::clamp(inputs, 0, 32);
  row.outputChannels = std::clamp(outputs, 1, 32);
  row.defaultRate = rateOrDefault(rate);
  const double rates[6] = {22050, 44100, 48000, 88200, 96000, 192000};
  for (int r = 0; r < 6; ++r) row.supportedRates[r] = rates[r] == row.defaultRate;
  row.minimumBufferFrames = 16;
  row.maximumBufferFrames = 16384;
  row.currentBufferFrames = 1024;
  ++CA_DEVs;
}

// Two host APIs may offer devices of one name: each such row gets its host API (the row's maker) in its
// name, so the name still picks exactly one row (the settings store the device by its name).
void nameSharedSystemDevices(int rows) {
  bool shared[kAudioDeviceTableRows] = {};
  for (int i = 0; i < rows; ++i) {
    for (int j = i + 1; j < rows; ++j) {
      if (std::strcmp(CA_DEVICE[i].name, CA_DEVICE[j].name) == 0) shared[i] = shared[j] = true;
    }
  }
  for (int i = 0; i < rows; ++i) {
    if (!shared[i]) continue;
    const std::string named = std::string(CA_DEVICE[i].name) + " (" + CA_DEVICE[i].maker + ")";
    delete[] CA_DEVICE[i].name;
    CA_DEVICE[i].name = copyText(named.c_str());
  }
}

}  // namespace

void setBuiltInAudioDevices(const ZRBuiltInAudioDevices& settings) {
  std::lock_guard<std::mutex> guard(settingsMutex);
  builtInSettings = settings;
}

ZRBuiltInAudioDevices getBuiltInAudioDevices() {
  std::lock_guard<std::mutex> guard(settingsMutex);
  return builtInSettings;
}

void CASearchForDevices() {
  const ZRBuiltInAudioDevices settings = getBuiltInAudioDevices();
  for (TCAdevice& row : CA_DEVICE) freeRow(row);
  CA_DEVs = 0;
  if (settings.systemDevices) {
    if (!scanHoldsSession) scanHoldsSession = audioSystemAcquire();
    if (scanHoldsSession) {
      uint32_t ids[kAudioDeviceTableRows];
      const int n = listSystemAudioDevices(ids, kAudioDeviceTableRows - 1);
      for (int i = 0; i < n && CA_DEVs < kAudioDeviceTableRows - 1; ++i) {
        if (CA_GetDeviceDetails(ids[i], &CA_DEVICE[CA_DEVs], CA_DEVs)) ++CA_DEVs;
      }
    }
  }
  const int systemRows = CA_DEVs;
  nameSharedSystemDevices(systemRows);
  addOwnDevice("Null output", ZRAudioDeviceKind::Null, settings.nullInputChannels,
               settings.nullOutputChannels, settings.nullRate);
  const int nullRow = CA_DEVs - 1;
  if (!settings.fileOutputPath.empty()) {
    addOwnDevice("File output", ZRAudioDeviceKind::File, settings.fileInputChannels,
                 settings.fileOutputChannels, settings.fileRate);
  }
  if (settings.manualPump) {
    addOwnDevice("Manual pump", ZRAudioDeviceKind::Manual, settings.manualInputChannels,
                 settings.manualOutputChannels, settings.manualRate);
  }
  bool anyDefault = false;
  for (int i = 0; i < systemRows; ++i) anyDefault = anyDefault || CA_DEVICE[i].defaultOutput;
  // Without a sound card the application still runs, on the null output.
  if (!anyDefault && nullRow >= 0) CA_DEVICE[nullRow].defaultOutput = true;
}

void CAFreeSearchForDevices() {
  for (int i = 0; i < CA_DEVs; ++i) {
    delete[] CA_DEVICE[i].name;
    delete[] CA_DEVICE[i].maker;
    CA_DEVICE[i].name = nullptr;
    CA_DEVICE[i].maker = nullptr;
  }
  if (scanHoldsSession) {
    audioSystemRelease();
    scanHoldsSession = false;
  }
}

int audioDeviceRowFromId(uint32_t id) {
  for (int i = 0; i <= CA_DEVs && i < kAudioDeviceTableRows; ++i) {
    const bool used = i < CA_DEVs || CA_DEVICE[i].kind == ZRAudioDeviceKind::Aggregate;
    if (used && CA_DEVICE[i].name != nullptr && CA_DEVICE[i].deviceId == id) return i;
  }
  return -1;
}

int CA_CreateAggregateDevice(uint32_t firstId, uint32_t secondId, uint32_t& aggregateId) {
  aggregateId = 0;
  int rows[2] = {-1, -1};
  for (int i = 0; i < CA_DEVs; ++i) {
    if (CA_DEVICE[i].deviceId == firstId && rows[0] < 0)
      rows[0] = i;
    else if (CA_DEVICE[i].deviceId == secondId && rows[1] < 0)
      rows[1] = i;
  }
  if (rows[0] < 0 || rows[1] < 0 || firstId == secondId) {
    ZRLOG("error CA_CreateAggregateDevice - 3 no second audio device to aggregate");
    return -3;
  }
  if (CA_DEVs >= kAudioDeviceTableRows || CA_DEVICE[CA_DEVs].kind == ZRAudioDeviceKind::Aggregate) {
    ZRLOG("error CA_CreateAggregateDevice - 6 an aggregate audio device is already in use");
    return -6;
  }
  const int n = std::rand() % 512 + 1;
  ZRLOG("CA_CreateAggregateDevice - starting id %d", n);
  const TCAdevice& first = CA_DEVICE[rows[0]];
  const TCAdevice& second = CA_DEVICE[rows[1]];
  TCAdevice& row = CA_DEVICE[CA_DEVs];
  freeRow(row);
  row.kind = ZRAudioDeviceKind::Aggregate;
  row.deviceId = kAggregateAudioDeviceIds + static_cast<uint32_t>(n);
  row.name = copyText(("ZRAggregateAudio" + std::to_string(n)).c_str());
  row.maker = copyText("Orvel");
  row.aggregateOf[0] = rows[0];
  row.aggregateOf[1] = rows[1];
  row.inputChannels = first.inputChannels + second.inputChannels;
  row.outputChannels = first.outputChannels + second.outputChannels;
  std::copy(std::begin(first.supportedRates), std::end(first.supportedRates), row.supportedRates);
  row.defaultRate = first.defaultRate;
  row.minimumBufferFrames = first.minimumBufferFrames;
  row.maximumBufferFrames = first.maximumBufferFrames;
  row.currentBufferFrames = first.currentBufferFrames;
  aggregateId = row.deviceId;
  return 0;
}

int CA_DestroyAggregateDevice(uint32_t aggregateId) {
  if (CA_DEVs >= kAudioDeviceTableRows) return -1;
  TCAdevice& row = CA_DEVICE[CA_DEVs];
  if (row.kind != ZRAudioDeviceKind::Aggregate || row.deviceId != aggregateId) return -1;
  freeRow(row);
  ZRLOG("CA_DestroyAggregateDevice - finishing");
  return 0;
}

namespace {

std::unique_ptr<ZRAudioBackendStream> openStreamOf(const TCAdevice& row, int bufferFrames,
                                                   ZRAudioStreamProc proc, void* client) {
  switch (row.kind) {
    case ZRAudioDeviceKind::System:
      return openPortAudioStream(row, bufferFrames, proc, client);
    case ZRAudioDeviceKind::Null:
    case ZRAudioDeviceKind::File:
      return openClockedAudioStream(row, bufferFrames, proc, client);
    case ZRAudioDeviceKind::Manual:
      return openManualAudioStream(row, bufferFrames, proc, client);
    case ZRAudioDeviceKind::Aggregate:
      if (row.aggregateOf[0] < 0 || row.aggregateOf[1] < 0) return nullptr;
      return openAggregateAudioStream(CA_DEVICE[row.aggregateOf[0]], CA_DEVICE[row.aggregateOf[1]],
                                      bufferFrames, proc, client);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<ZRAudioBackendStream> openAudioBackendStream(const TCAdevice& row, int bufferFrames,
                                                             ZRAudioStreamProc proc, void* client) {
  std::unique_ptr<ZRAudioBackendStream> stream = openStreamOf(row, bufferFrames, proc, client);
  // The rows keep what the list shows; the scan's hold on the system's sound layer ends once a device was
  // opened. A stream of the layer holds it itself; any other device leaves it unused, and with a JACK
  // server on the machine the layer's own JACK client would wake every period of the server for nothing.
  // The next device of the layer opens it again (and finds its row's device by name).
  if (scanHoldsSession) {
    scanHoldsSession = false;
    audioSystemRelease();
  }
  return stream;
}
