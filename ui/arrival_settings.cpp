#include "ui/arrival_settings.h"

#include "shell/settings_file.h"

namespace {

constexpr char kSection[] = "sms";

bool SwitchOr(const std::string& value, bool fallback) {
  if (value == "1") return true;
  if (value == "0") return false;
  return fallback;
}

}  // namespace

ArrivalSettings ReadArrivalSettings(const std::string& settingsFile) {
  ArrivalSettings defaults;
  ArrivalSettings settings;
  settings.popup = SwitchOr(ReadSetting(settingsFile, kSection, "popup"), defaults.popup);
  settings.sound = SwitchOr(ReadSetting(settingsFile, kSection, "sound"), defaults.sound);
  settings.autocopy = SwitchOr(ReadSetting(settingsFile, kSection, "autocopy"), defaults.autocopy);
  return settings;
}
