/*
 * Keeps the installed reader in an atomic function pointer that is loaded on every read; until one
 * is installed, each read gives the setting's declared default.
 */
#include "gui_nodes/zr_control_settings.h"

#include <atomic>

namespace {

std::atomic<ZRIntSettingReader> settingsReader{nullptr};

}  // namespace

void setControlSettingsReader(ZRIntSettingReader reader) {
  settingsReader.store(reader);
}

int getControlIntSetting(const ZRIntSetting& setting) {
  const ZRIntSettingReader reader = settingsReader.load();
  return reader != nullptr ? reader(setting.key, setting.byDefault) : setting.byDefault;
}
