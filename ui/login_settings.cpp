// The stored account and the notice line of the settings file, and the
// protected form of the stored password
// (the data-protection functions of crypt32, for the current user, and
// crypt32's own Base64, bound late).
#include "ui/login_settings.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/owners.h"
#include "shell/late_binding.h"
#include "shell/settings_file.h"

namespace {

constexpr char kLoginSection[] = "login";
constexpr char kUsernameKey[] = "username";
constexpr char kPasswordKey[] = "password";
constexpr char kNoticeSection[] = "notice";
constexpr char kQqKey[] = "qq";
constexpr char kSiteKey[] = "site";

// crypt32 is bound at the first use of a stored password, not at start:
// a start with no password never loads it.
constexpr char kCrypt32[] = "crypt32.dll";

// crypt32 hands out its results in LocalAlloc'd blocks.
using LocalBytes = LocalBlock<BYTE>;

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

}  // namespace

std::string ProtectPassword(const std::string& password) {
  if (password.empty()) return {};
  DATA_BLOB plain{static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
  DATA_BLOB sealed{};
  // The current user's key, never the machine's: any user of the machine
  // could unprotect a value sealed with CRYPTPROTECT_LOCAL_MACHINE.
  static auto* protect = BindSystem<decltype(CryptProtectData)>(kCrypt32, "CryptProtectData");
  static auto* toText = BindSystem<decltype(CryptBinaryToStringA)>(kCrypt32, "CryptBinaryToStringA");
  if (!protect(&plain, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) return {};
  LocalBytes sealedOwner(sealed.pbData);

  // NOCRLF: a profile value is one line; crypt32 otherwise breaks the text
  // every 64 characters and the reader would get the first line only.
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD size = 0;
  if (!toText(sealed.pbData, sealed.cbData, flags, nullptr, &size) || size == 0) return {};
  std::vector<char> text(size, '\0');
  if (!toText(sealed.pbData, sealed.cbData, flags, text.data(), &size)) return {};
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

std::optional<std::string> UnprotectPassword(const std::string& stored) {
  if (stored.empty()) return std::nullopt;
  static auto* toBinary = BindSystem<decltype(CryptStringToBinaryA)>(kCrypt32, "CryptStringToBinaryA");
  static auto* unprotect = BindSystem<decltype(CryptUnprotectData)>(kCrypt32, "CryptUnprotectData");
  DWORD size = 0;
  if (!toBinary(stored.data(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            nullptr, nullptr) ||
      size == 0) {
    return std::nullopt;
  }
  std::vector<BYTE> sealedBytes(size);
  if (!toBinary(stored.data(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64, sealedBytes.data(),
                            &size, nullptr, nullptr)) {
    return std::nullopt;
  }
  DATA_BLOB sealed{size, sealedBytes.data()};
  DATA_BLOB plain{};
  if (!unprotect(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain)) {
    return std::nullopt;
  }
  SecretLocalBlock plainOwner(plain.pbData, plain.cbData);
  return std::string(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
}

LoginSettings ReadLoginSettingsFrom(const std::string& file) {
  LoginSettings settings;
  settings.username = ReadSetting(file, kLoginSection, kUsernameKey);
  std::string stored = ReadSetting(file, kLoginSection, kPasswordKey);
  // Not in protected form (clear text from an earlier version, a value edited
  // by hand, another user's or machine's value): taken as it stands.
  settings.password = UnprotectPassword(stored).value_or(stored);
  return settings;
}

void WriteLoginSettingsTo(const std::string& file, const std::string& username, const std::string& password) {
  WriteSetting(file, kLoginSection, kUsernameKey, QuoteForProfile(username));
  WriteSetting(file, kLoginSection, kPasswordKey, ProtectPassword(password));
}

LoginSettings ReadLoginSettings() { return ReadLoginSettingsFrom(SettingsFilePath()); }

void WriteLoginSettings(const std::string& username, const std::string& password) {
  WriteLoginSettingsTo(SettingsFilePath(), username, password);
}

NoticeSettings ReadNoticeFrom(const std::string& file) {
  return {ReadSettingOr(file, kNoticeSection, kQqKey, kDefaultSupportQq),
          ReadSettingOr(file, kNoticeSection, kSiteKey, kDefaultUpdateSite)};
}

NoticeSettings ReadNotice() { return ReadNoticeFrom(SettingsFilePath()); }
