// The settings file user配置.ini: reading and writing its values through the
// private-profile functions, and the protected form of the stored password
// (the data-protection functions of crypt32, for the current user, and
// crypt32's own Base64).
#include "ui/login_settings.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kLoginSection[] = "login";
constexpr char kUsernameKey[] = "username";
constexpr char kPasswordKey[] = "password";
constexpr char kServerSection[] = "server";
constexpr char kAddressKey[] = "address";
constexpr char kNoticeSection[] = "notice";
constexpr char kQqKey[] = "qq";
constexpr char kSiteKey[] = "site";

// crypt32 hands out its results in LocalAlloc'd blocks.
struct LocalFreer {
  void operator()(void* block) const {
    if (block) LocalFree(block);
  }
};
using LocalBytes = std::unique_ptr<BYTE, LocalFreer>;

std::string ReadValue(const std::string& file, const char* section, const char* key) {
  // Zeroed first: when a long value of double-byte characters is cut, Wine
  // leaves the byte before the terminating zero undefined.
  std::vector<char> buffer(kSettingsValueBufferSize, '\0');
  DWORD length = GetPrivateProfileStringA(section, key, "", buffer.data(), kSettingsValueBufferSize, file.c_str());
  if (length >= kSettingsValueBufferSize) length = kSettingsValueBufferSize - 1;
  return std::string(buffer.data(), strnlen(buffer.data(), length));
}

std::string ReadValueOr(const std::string& file, const char* section, const char* key, const char* fallback) {
  std::string value = ReadValue(file, section, key);
  return value.empty() ? std::string(fallback) : value;
}

// The profile functions drop spaces around a value and one pair of matching
// quotes enclosing it. A value that would lose something that way is written
// inside one more pair of quotes, which the reader drops again.
std::string QuoteForProfile(const std::string& value) {
  if (value.empty()) return value;
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  auto isQuote = [](char c) { return c == '"' || c == '\''; };
  bool blankEdge = isBlank(value.front()) || isBlank(value.back());
  bool quoted = value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
  return blankEdge || quoted ? "\"" + value + "\"" : value;
}

void WriteValue(const std::string& file, const char* section, const char* key, const std::string& value) {
  // Never a null value: that would delete the key.
  WritePrivateProfileStringA(section, key, value.c_str(), file.c_str());
}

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

std::string ProtectPassword(const std::string& password) {
  if (password.empty()) return {};
  DATA_BLOB plain{static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
  DATA_BLOB sealed{};
  // The current user's key, never the machine's: any user of the machine
  // could unprotect a value sealed with CRYPTPROTECT_LOCAL_MACHINE.
  if (!CryptProtectData(&plain, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) return {};
  LocalBytes sealedOwner(sealed.pbData);

  // NOCRLF: a profile value is one line; crypt32 otherwise breaks the text
  // every 64 characters and the reader would get the first line only.
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD size = 0;
  if (!CryptBinaryToStringA(sealed.pbData, sealed.cbData, flags, nullptr, &size) || size == 0) return {};
  std::vector<char> text(size, '\0');
  if (!CryptBinaryToStringA(sealed.pbData, sealed.cbData, flags, text.data(), &size)) return {};
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

std::optional<std::string> UnprotectPassword(const std::string& stored) {
  if (stored.empty()) return std::nullopt;
  DWORD size = 0;
  if (!CryptStringToBinaryA(stored.data(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            nullptr, nullptr) ||
      size == 0) {
    return std::nullopt;
  }
  std::vector<BYTE> sealedBytes(size);
  if (!CryptStringToBinaryA(stored.data(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64, sealedBytes.data(),
                            &size, nullptr, nullptr)) {
    return std::nullopt;
  }
  DATA_BLOB sealed{size, sealedBytes.data()};
  DATA_BLOB plain{};
  if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain)) {
    return std::nullopt;
  }
  LocalBytes plainOwner(plain.pbData);
  return std::string(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
}

LoginSettings ReadLoginSettingsFrom(const std::string& file) {
  LoginSettings settings;
  settings.username = ReadValue(file, kLoginSection, kUsernameKey);
  std::string stored = ReadValue(file, kLoginSection, kPasswordKey);
  // Not in protected form (clear text from an earlier version, a value edited
  // by hand, another user's or machine's value): taken as it stands.
  settings.password = UnprotectPassword(stored).value_or(stored);
  return settings;
}

void WriteLoginSettingsTo(const std::string& file, const std::string& username, const std::string& password) {
  WriteValue(file, kLoginSection, kUsernameKey, QuoteForProfile(username));
  WriteValue(file, kLoginSection, kPasswordKey, ProtectPassword(password));
}

LoginSettings ReadLoginSettings() { return ReadLoginSettingsFrom(SettingsFilePath()); }

void WriteLoginSettings(const std::string& username, const std::string& password) {
  WriteLoginSettingsTo(SettingsFilePath(), username, password);
}

std::string ReadServerAddressFrom(const std::string& file) {
  return ReadValueOr(file, kServerSection, kAddressKey, kDefaultServerAddress);
}

std::string ReadServerAddress() { return ReadServerAddressFrom(SettingsFilePath()); }

NoticeSettings ReadNoticeFrom(const std::string& file) {
  return {ReadValueOr(file, kNoticeSection, kQqKey, kDefaultSupportQq),
          ReadValueOr(file, kNoticeSection, kSiteKey, kDefaultUpdateSite)};
}

NoticeSettings ReadNotice() { return ReadNoticeFrom(SettingsFilePath()); }
