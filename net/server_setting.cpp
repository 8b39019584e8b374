/*
 * Looks the address up through the settings helpers on every call, caching nothing here.
 */
#include "net/server_setting.h"

#include "shell/settings_file.h"

std::string ReadServerAddressFrom(const std::string& file) {
  return ReadSettingOr(file, "server", "address", kDefaultServerAddress);
}

std::string ReadServerAddress() { return ReadServerAddressFrom(SettingsFilePath()); }
