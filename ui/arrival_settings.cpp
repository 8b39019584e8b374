#include "ui/arrival_settings.h"

#include "shell/settings_file.h"

namespace {

constexpr char kSection[] = "sms";

bool SwitchOr(const std::string& file, const char* key, bool fallback) {
  std::string value = ReadSetting(file, kSection, key);
  if (value == "1") return true;
  if (value == "0") return false;
  return fallback;
}

}  // namespace

ArrivalSettings ReadArrivalSettings(const std::string& settingsFile) {
  ArrivalSettings defaults;
  ArrivalSettings settings;
  settings.popup = SwitchOr(settingsFile, "popup", defaults.popup);
  settings.sound = SwitchOr(settingsFile, "sound", defaults.sound);
  settings.autocopy = SwitchOr(settingsFile, "autocopy", defaults.autocopy);
  return settings;
}
