// The settings file user配置.ini beside the program, the client's only
// settings: where it is, and reading and writing one value of it.
//
// Each part of the program keeps its own section and reads it through these
// routines: the stored account and the notice line (ui/login_settings.h),
// the server's address (net/server_setting.h). The file is an
// initialisation file handled by the private-profile functions, in the ANSI
// code page (GBK); reading or writing one value never disturbs the others.
// Failures are silent: a missing file, section or key reads as empty, and a
// write that fails leaves the file as it was.
#pragma once

#include <string>

inline constexpr char kSettingsFileName[] = "user配置.ini";

// A value longer than this, less one byte for the terminating zero, is cut.
inline constexpr unsigned kSettingsValueBufferSize = 10240;

// The program's directory (ProgramDirectory) followed by "\user配置.ini".
std::string SettingsFilePath();

// One value as stored, or empty.
std::string ReadSetting(const std::string& file, const char* section, const char* key);
// One value, or the fallback when it is empty or missing.
std::string ReadSettingOr(const std::string& file, const char* section, const char* key, const char* fallback);
// Writes the value as given (an empty value stays a key with no value).
void WriteSetting(const std::string& file, const char* section, const char* key, const std::string& value);
