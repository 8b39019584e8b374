// The settings file's place and its values, through the private-profile
// functions.
#include "shell/settings_file.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "env/program_files.h"

std::string SettingsFilePath() { return ProgramDirectory() + "\\" + kSettingsFileName; }

std::string ReadSetting(const std::string& file, const char* section, const char* key) {
  // Zeroed first: when a long value of double-byte characters is cut, Wine
  // leaves the byte before the terminating zero undefined.
  std::vector<char> buffer(kSettingsValueBufferSize, '\0');
  DWORD length = GetPrivateProfileStringA(section, key, "", buffer.data(), kSettingsValueBufferSize, file.c_str());
  if (length >= kSettingsValueBufferSize) length = kSettingsValueBufferSize - 1;
  return std::string(buffer.data(), strnlen(buffer.data(), length));
}

std::string ReadSettingOr(const std::string& file, const char* section, const char* key, const char* fallback) {
  std::string value = ReadSetting(file, section, key);
  return value.empty() ? std::string(fallback) : value;
}

void WriteSetting(const std::string& file, const char* section, const char* key, const std::string& value) {
  // Never a null value: that would delete the key.
  WritePrivateProfileStringA(section, key, value.c_str(), file.c_str());
}
