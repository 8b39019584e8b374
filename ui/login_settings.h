// The account stored in the settings file (section "login") and the support
// contacts shown in the main window's notice line (section "notice"); the
// file itself is shell/settings_file.h.
//
// The account name is stored as it is; the password is protected with the
// current user's data protection and stored as one line of Base64, so that
// only the same user on the same machine can read it back. A password that
// is not in that form (a file from an earlier version, or a value edited by
// hand) is read as it stands.
//
// Every routine has a form that works on the file beside the program and a
// form that takes the file's path. All texts are GBK bytes. Failures are
// silent: a missing file, section or key reads as empty (or as the default
// named below), and a write that fails leaves the file as it was.
#pragma once

#include <optional>
#include <string>

#include "shell/settings_file.h"

struct LoginSettings {
  std::string username;
  std::string password;  // in clear
};

struct NoticeSettings {
  std::string qq;    // the support account on the QQ messenger
  std::string site;  // where updates are published
};

// Shown until the operator sets section "notice" of the settings file: no
// real QQ account (every number is someone's), and the domain reserved for
// examples.
inline constexpr char kDefaultSupportQq[] = "未设置";
inline constexpr char kDefaultUpdateSite[] = "www.example.com";

LoginSettings ReadLoginSettings();
LoginSettings ReadLoginSettingsFrom(const std::string& file);
void WriteLoginSettings(const std::string& username, const std::string& password);
void WriteLoginSettingsTo(const std::string& file, const std::string& username, const std::string& password);

// Section "notice" keys "qq" and "site"; each empty or missing value gives its default.
NoticeSettings ReadNotice();
NoticeSettings ReadNoticeFrom(const std::string& file);

// The protected form of a password as the file stores it: the password's
// bytes protected for the current user, as Base64 on one line. Empty for an
// empty password, and empty when the protection fails (the password is then
// not stored at all rather than stored in clear).
std::string ProtectPassword(const std::string& password);
// The password from its protected form; nothing when stored is empty, is not
// Base64, or cannot be unprotected by the current user.
std::optional<std::string> UnprotectPassword(const std::string& stored);
