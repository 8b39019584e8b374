// The settings file's place and its values, through the private-profile
// functions.
#include "shell/settings_file.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

std::string ProgramFile() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);  // cut: try again with room for a long path
  }
}

}  // namespace

std::string SettingsFilePathBeside(const std::string& programFile) {
  // By characters: the second byte of a GBK character may be 0x5C, the backslash.
  size_t separator = std::string::npos;
  for (size_t i = 0; i < programFile.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(programFile[i]);
    if (IsDBCSLeadByte(c) && i + 1 < programFile.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      separator = i;
    }
  }
  std::string directory = separator == std::string::npos ? std::string() : programFile.substr(0, separator);
  return directory + "\\" + kSettingsFileName;
}

std::string SettingsFilePath() { return SettingsFilePathBeside(ProgramFile()); }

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
