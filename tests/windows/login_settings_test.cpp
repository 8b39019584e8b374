// The settings file user配置.ini: the stored account through real files under
// Wine (a fresh folder per test), the protected form of the password as the
// file holds it, the values other parts of the client read, and the file's
// place beside the program (a copy of this program run from a folder whose
// name holds a GBK character ending in the byte of the backslash).
#include "ui/login_settings.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "net/server_setting.h"
#include "tests/windows/support/program_copy.h"

namespace {

// Account written by a copy of this program started with kChildWrite, and
// account that a copy started with kChildRead expects to find.
constexpr char kChildWrite[] = "--settings-child=write";
constexpr char kChildRead[] = "--settings-child=read";
constexpr char kChildWrittenName[] = "孙悟空";
constexpr char kChildWrittenPassword[] = "金箍棒#72";
constexpr char kChildReadName[] = "猪八戒";
constexpr char kChildReadPassword[] = "钉耙 #9";

// A copy of this program started as a child does its one job before any test
// runs and ends with 0 when it went as expected.
const bool kChildModeChecked = [] {
  std::string commandLine = GetCommandLineA();
  if (commandLine.find(kChildWrite) != std::string::npos) {
    WriteLoginSettings(kChildWrittenName, kChildWrittenPassword);
    ExitProcess(0);
  }
  if (commandLine.find(kChildRead) != std::string::npos) {
    LoginSettings settings = ReadLoginSettings();
    ExitProcess(settings.username == kChildReadName && settings.password == kChildReadPassword ? 0 : 2);
  }
  return true;
}();

std::string ReadBytes(const std::string& path) { return ReadWholeFile(path); }

void WriteBytes(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteWholeFile(path, bytes)) << path; }

// The file's lines, split at CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string RawValue(const std::string& path, const char* section, const char* key) {
  char value[256] = {};
  GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, path.c_str());
  return value;
}

bool IsBase64Text(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  for (char c : text) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter && c != '+' && c != '/' && c != '=') return false;
  }
  return true;
}

class LoginSettingsFile : public ::testing::Test {
 protected:
  TempFolder folder_;
  std::string path_ = folder_.File("user配置.ini");
};

struct Account {
  const char* username;
  const char* password;
};

TEST_F(LoginSettingsFile, AccountsReadBackAsWritten) {
  const Account cases[] = {
      {"user_01", "secret"},
      {"张三", "密码123"},
      {"墨隼", "#;=[]"},             // the characters of the file's own syntax
      {"a=b", "p a s s"},            // a separator and inner spaces
      {"淺", "淺淺\\"},              // GBK characters whose second byte is the backslash
      {"", "only a password"},
      {"only a name", ""},
      {"", ""},
  };
  for (const Account& c : cases) {
    SCOPED_TRACE(std::string(c.username) + " / " + c.password);
    WriteLoginSettingsTo(path_, c.username, c.password);
    LoginSettings read = ReadLoginSettingsFrom(path_);
    EXPECT_EQ(read.username, c.username);
    EXPECT_EQ(read.password, c.password);
  }
  // Every write replaced the values of the one section.
  EXPECT_EQ(Lines(ReadBytes(path_)), (std::vector<std::string>{"[login]", "username=", "password="}));
}

// The profile functions drop spaces around a value and one pair of enclosing
// quotes; an account name is written so that it survives that.
TEST_F(LoginSettingsFile, AccountNameKeepsSurroundingSpacesAndQuotes) {
  const char* names[] = {" 张三 ", "name ", "\tname", "\"quoted\"", "'single'", "\"", "\"half", "  "};
  for (const char* name : names) {
    SCOPED_TRACE(std::string("[") + name + "]");
    WriteLoginSettingsTo(path_, name, "pw");
    EXPECT_EQ(ReadLoginSettingsFrom(path_).username, name);
  }
}

TEST_F(LoginSettingsFile, MissingFileSectionOrKeyReadsEmpty) {
  LoginSettings none = ReadLoginSettingsFrom(path_);
  EXPECT_EQ(none.username, "");
  EXPECT_EQ(none.password, "");

  const char* files[] = {
      "[server]\r\naddress=10.0.0.1\r\n",
      "[login]\r\n",
      "[login]\r\nusername=\r\npassword=\r\n",
      "[login]\r\nother=1\r\n",
  };
  for (const char* bytes : files) {
    SCOPED_TRACE(bytes);
    WriteBytes(path_, bytes);
    LoginSettings read = ReadLoginSettingsFrom(path_);
    EXPECT_EQ(read.username, "");
    EXPECT_EQ(read.password, "");
  }
}

TEST_F(LoginSettingsFile, FirstWriteCreatesTheLoginSectionWithEmptyValues) {
  ASSERT_EQ(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES);
  WriteLoginSettingsTo(path_, "", "");
  EXPECT_EQ(ReadBytes(path_), "[login]\r\nusername=\r\npassword=\r\n");
}

TEST_F(LoginSettingsFile, PasswordIsStoredProtectedAsOneLineOfBase64) {
  const std::string password = "口令#1";
  WriteLoginSettingsTo(path_, "张三", password);
  std::string bytes = ReadBytes(path_);

  EXPECT_EQ(bytes.find(password), std::string::npos) << "the password is in the file in clear";
  EXPECT_EQ(bytes.find("口令"), std::string::npos);
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 3u) << bytes;
  EXPECT_EQ(lines[0], "[login]");
  EXPECT_EQ(lines[1], "username=张三");  // the account name in clear, GBK
  ASSERT_EQ(lines[2].rfind("password=", 0), 0u);
  std::string stored = lines[2].substr(9);
  EXPECT_TRUE(IsBase64Text(stored)) << stored;
  EXPECT_GT(stored.size(), 64u);  // longer than one line of crypt32's line-broken Base64

  // Standard Base64 of the current user's protected bytes, as another reader
  // of the file would take it apart.
  DWORD size = 0;
  ASSERT_TRUE(CryptStringToBinaryA(stored.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));
  std::vector<BYTE> sealedBytes(size);
  ASSERT_TRUE(
      CryptStringToBinaryA(stored.c_str(), 0, CRYPT_STRING_BASE64, sealedBytes.data(), &size, nullptr, nullptr));
  DATA_BLOB sealed{size, sealedBytes.data()};
  DATA_BLOB plain{};
  ASSERT_TRUE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.pbData), plain.cbData), password);
  LocalFree(plain.pbData);
}

TEST_F(LoginSettingsFile, ClearTextPasswordIsReadAsItIsAndRewrittenProtected) {
  WriteBytes(path_, "[login]\r\nusername=老用户\r\npassword=abc#123\r\n");
  LoginSettings read = ReadLoginSettingsFrom(path_);
  EXPECT_EQ(read.username, "老用户");
  EXPECT_EQ(read.password, "abc#123");

  WriteLoginSettingsTo(path_, read.username, read.password);
  std::string bytes = ReadBytes(path_);
  EXPECT_EQ(bytes.find("abc#123"), std::string::npos) << bytes;
  LoginSettings again = ReadLoginSettingsFrom(path_);
  EXPECT_EQ(again.username, "老用户");
  EXPECT_EQ(again.password, "abc#123");
}

TEST_F(LoginSettingsFile, PasswordNotInProtectedFormIsTakenAsItStands) {
  std::string sealed = ProtectPassword("secret");
  ASSERT_TRUE(IsBase64Text(sealed));
  ASSERT_EQ(UnprotectPassword(sealed), "secret");
  // A byte near the end: in the part every platform checks (Wine's header
  // fields are not all checked).
  std::string flipped = sealed;
  size_t nearEnd = flipped.size() - 10;
  flipped[nearEnd] = flipped[nearEnd] == 'A' ? 'B' : 'A';

  const std::string cases[] = {
      "abc#123",                                   // not Base64
      "abcd1234",                                  // Base64, but of bytes never protected
      "密码",                                      // an earlier version's clear GBK text
      flipped,                                     // a protected value with one damaged byte
      sealed.substr(0, sealed.size() / 8 * 4),     // a protected value cut short
      sealed.substr(0, 40) + "#" + sealed.substr(40),  // no longer Base64
  };
  for (const std::string& stored : cases) {
    SCOPED_TRACE(stored);
    WriteBytes(path_, "[login]\r\nusername=u\r\npassword=" + stored + "\r\n");
    EXPECT_EQ(ReadLoginSettingsFrom(path_).password, stored);
  }
}

// A clear-text value passes through the profile functions, which drop the
// spaces around it and one pair of enclosing quotes.
TEST_F(LoginSettingsFile, ClearTextPasswordLosesSurroundingSpacesAndQuotes) {
  WriteBytes(path_, "[login]\r\npassword=  \"pw\"  \r\n");
  EXPECT_EQ(ReadLoginSettingsFrom(path_).password, "pw");
}

TEST_F(LoginSettingsFile, LongValuesAreCutTo10239Bytes) {
  const std::string longName(20000, 'u');
  WriteLoginSettingsTo(path_, longName, "pw");
  EXPECT_EQ(ReadLoginSettingsFrom(path_).username, std::string(10239, 'u'));

  WriteBytes(path_, "[login]\r\npassword=" + std::string(20000, 'p') + "\r\n");
  EXPECT_EQ(ReadLoginSettingsFrom(path_).password, std::string(10239, 'p'));

  // A cut through double-byte characters keeps whole characters and nothing undefined.
  std::string chinese;
  for (int i = 0; i < 10000; ++i) chinese += "中";
  for (const std::string& name : {chinese, "a" + chinese}) {
    WriteLoginSettingsTo(path_, name, "pw");
    std::string read = ReadLoginSettingsFrom(path_).username;
    EXPECT_GE(read.size(), 10238u);
    EXPECT_LE(read.size(), 10239u);
    EXPECT_EQ(name.compare(0, read.size(), read), 0) << "not a prefix of the stored value";
    EXPECT_EQ(read.size() % 2, name.size() % 2) << "a character was cut in half";
  }
}

TEST_F(LoginSettingsFile, OtherSectionsAndKeysStayAsTheyAre) {
  const std::string head = "[server]\r\naddress=10.1.2.3\r\n[notice]\r\nqq=123456789\r\nsite=www.mosun.cn\r\n";
  const std::string tail = "[extra]\r\nkey=value\r\n";
  WriteBytes(path_, head + "[login]\r\nusername=old\r\nremember=1\r\npassword=old\r\n" + tail);

  WriteLoginSettingsTo(path_, "新用户", "新密码");

  std::string bytes = ReadBytes(path_);
  EXPECT_EQ(bytes.compare(0, head.size(), head), 0) << bytes;
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << bytes;
  EXPECT_EQ(ReadServerAddressFrom(path_), "10.1.2.3");
  NoticeSettings notice = ReadNoticeFrom(path_);
  EXPECT_EQ(notice.qq, "123456789");
  EXPECT_EQ(notice.site, "www.mosun.cn");
  EXPECT_EQ(RawValue(path_, "login", "remember"), "1");
  EXPECT_EQ(RawValue(path_, "extra", "key"), "value");
  LoginSettings read = ReadLoginSettingsFrom(path_);
  EXPECT_EQ(read.username, "新用户");
  EXPECT_EQ(read.password, "新密码");
}

TEST_F(LoginSettingsFile, ServerAddressAndNoticeFallBackToTheirDefaults) {
  struct Case {
    const char* bytes;  // nullptr: no file
    const char* address;
    const char* qq;
    const char* site;
  };
  const Case cases[] = {
      {nullptr, kDefaultServerAddress, kDefaultSupportQq, kDefaultUpdateSite},
      {"[login]\r\nusername=u\r\n", kDefaultServerAddress, kDefaultSupportQq, kDefaultUpdateSite},
      {"[server]\r\naddress=\r\n[notice]\r\nqq=\r\nsite=\r\n", kDefaultServerAddress, kDefaultSupportQq,
       kDefaultUpdateSite},
      {"[server]\r\naddress=127.0.0.9\r\n[notice]\r\nqq=88886666\r\n", "127.0.0.9", "88886666", kDefaultUpdateSite},
      {"[notice]\r\nsite=更新.mosun.cn\r\n", kDefaultServerAddress, kDefaultSupportQq, "更新.mosun.cn"},
  };
  EXPECT_STREQ(kDefaultServerAddress, "127.0.0.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes ? c.bytes : "no file");
    DeleteFileA(path_.c_str());
    if (c.bytes) WriteBytes(path_, c.bytes);
    EXPECT_EQ(ReadServerAddressFrom(path_), c.address);
    NoticeSettings notice = ReadNoticeFrom(path_);
    EXPECT_EQ(notice.qq, c.qq);
    EXPECT_EQ(notice.site, c.site);
  }
}

// A copy of this program in a folder named with 淺 writes and reads the file
// beside itself; the file's name on disk is user配置.ini in Unicode.
TEST(SettingsFilePath, AProgramUsesTheFileBesideItself) {
  TempFolder folder;
  const std::string programFolder = folder.File("程序淺");
  ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), nullptr));
  const std::string program = programFolder + "\\mosun.exe";
  ASSERT_TRUE(CopyThisProgram(program));
  auto runChild = [&](const char* mode) { return RunProgram(program, mode, folder.Path()); };

  ASSERT_EQ(runChild(kChildWrite), 0u);
  const std::string settings = programFolder + "\\user配置.ini";
  wchar_t wideFolder[MAX_PATH] = {};
  ASSERT_GT(MultiByteToWideChar(936, 0, programFolder.c_str(), -1, wideFolder, MAX_PATH), 0);
  const std::wstring wideSettings = std::wstring(wideFolder) + L"\\user\u914d\u7f6e.ini";
  EXPECT_NE(GetFileAttributesW(wideSettings.c_str()), INVALID_FILE_ATTRIBUTES);
  LoginSettings written = ReadLoginSettingsFrom(settings);
  EXPECT_EQ(written.username, kChildWrittenName);
  EXPECT_EQ(written.password, kChildWrittenPassword);

  WriteLoginSettingsTo(settings, kChildReadName, kChildReadPassword);
  EXPECT_EQ(runChild(kChildRead), 0u);
}

}  // namespace
