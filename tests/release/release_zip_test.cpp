// The Windows release as a user gets it: the ZIP unpacked into a fresh folder
// holds one folder with only what a user should get, mosun.exe carries its
// version resource and its manifest, and the unpacked program logs in to the
// real demo server and shows MainWindow.
//
// Run by tests/release/zip_test, which unpacks the ZIP, starts mosun-server
// and names them in the environment:
//   MOSUN_RELEASE_FOLDER    the fresh folder the ZIP was unpacked into
//   MOSUN_RELEASE_SERVER    the server's address
//   MOSUN_RELEASE_ACCOUNT   the demo account the server printed,
//   MOSUN_RELEASE_PASSWORD  and its password
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"
#include "net/server_setting.h"
#include "shell/settings_file.h"

namespace {

namespace L = LoginControl;

std::string Env(const char* name) {
  char value[1024] = {};
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return text;
}

// Names of the entries of a folder (".", ".." left out), directories marked with a
// trailing backslash, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    names.push_back(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? name + "\\" : name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// The archive's one top folder: a user unpacks one folder, not loose files.
std::string ProgramFolder() {
  std::vector<std::string> top = Entries(Env("MOSUN_RELEASE_FOLDER"));
  if (top.size() != 1 || top[0].back() != '\\') return {};
  return Env("MOSUN_RELEASE_FOLDER") + "\\" + top[0].substr(0, top[0].size() - 1);
}

std::string ProgramFile() { return ProgramFolder() + "\\mosun.exe"; }

// GBK (the program's texts) as UTF-8 (the README's).
std::string GbkToUtf8(const std::string& gbk) {
  int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(), n);
  n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string FromU8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class ReleaseZip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("MOSUN_RELEASE_FOLDER").empty()) << "run by tests/release/zip_test";
    ASSERT_FALSE(ProgramFolder().empty()) << "entries at the top of the archive: "
                                          << ::testing::PrintToString(Entries(Env("MOSUN_RELEASE_FOLDER")));
  }
};

TEST_F(ReleaseZip, HoldsOneFolderWithOnlyWhatAUserGets) {
  EXPECT_EQ(ProgramFolder(), Env("MOSUN_RELEASE_FOLDER") + "\\mosun-" MOSUN_VERSION "-win32");
  // No settings file, no written skin engine, nothing of a test or a run.
  std::vector<std::string> files = Entries(ProgramFolder());
  for (std::string& name : files) name = Lower(name);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"hpsocket4c-ssl.dll", "mosun.exe", "readme.txt"}));
}

TEST_F(ReleaseZip, ReadmeOpensInNotepadAndNamesTheServerSetting) {
  std::string readme = ReadFileBytes(ProgramFolder() + "\\README.txt");
  ASSERT_GE(readme.size(), 3u);
  EXPECT_EQ(readme.substr(0, 3), "\xEF\xBB\xBF") << "UTF-8 with its byte order mark";
  for (size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "a line that ends in LF alone, at byte " << at;
  }
  // The names the program reads, as the program spells them.
  EXPECT_NE(readme.find(GbkToUtf8(kSettingsFileName)), std::string::npos);
  EXPECT_NE(readme.find("[server]\r\n  address="), std::string::npos);
  EXPECT_NE(readme.find(GbkToUtf8(kDefaultServerAddress)), std::string::npos);
  EXPECT_NE(readme.find(FromU8(u8"墨隼验证码平台 客户端 " MOSUN_VERSION)), std::string::npos);
  // One form of the word for the account, the one the windows show (帐号余额,
  // 已有帐号).
  EXPECT_EQ(readme.find(FromU8(u8"账")), std::string::npos);
  EXPECT_NE(readme.find(FromU8(u8"帐号")), std::string::npos);
}

TEST_F(ReleaseZip, ProgramCarriesItsVersionResource) {
  const std::string path = ProgramFile();
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size + 1, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size + 1, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(MOSUN_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // The first translation is Chinese (PRC) in Unicode, as the library's is.
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 0x04B0);
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"FileVersion", MOSUN_VERSION},
      {"ProductVersion", MOSUN_VERSION},
      {"ProductName", "墨隼验证码平台"},
      {"FileDescription", "墨隼验证码平台客户端"},
      {"OriginalFilename", "mosun.exe"},
      {"InternalName", "mosun"},
  };
  for (const Case& c : cases) {
    char* text = nullptr;
    std::string key = std::string("\\StringFileInfo\\080404B0\\") + c.name;
    ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) << c.name;
    EXPECT_EQ(std::string(text), c.expected) << c.name;
  }
}

BOOL CALLBACK CollectResourceName(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(ids)->push_back(reinterpret_cast<ULONG_PTR>(name));
  return TRUE;
}

TEST_F(ReleaseZip, ManifestNamesWindowsVersionsAndAsksForNoCommonControlsSixAndNoDpi) {
  HMODULE image = LoadLibraryExA(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  // Resource 1 of type 24, and no other manifest that a loader could take.
  std::vector<ULONG_PTR> ids;
  EnumResourceNamesA(image, MAKEINTRESOURCEA(24), &CollectResourceName, reinterpret_cast<LONG_PTR>(&ids));
  EXPECT_EQ(ids, std::vector<ULONG_PTR>{1});
  HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(found, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
  std::string manifest(bytes, SizeofResource(image, found));
  FreeLibrary(image);

  EXPECT_EQ(manifest.rfind("<?xml", 0), 0u) << manifest;
  for (const char* present : {
           "<assemblyIdentity type=\"win32\"",
           "version=\"" MOSUN_VERSION ".0\"",
           "processorArchitecture=\"x86\"",
           "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // Windows 7
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // Windows 10 and 11
           "<requestedExecutionLevel level=\"asInvoker\"",
       }) {
    EXPECT_NE(manifest.find(present), std::string::npos) << present;
  }
  // Common Controls 6 would redraw every control; a DPI claim would leave the
  // fixed-pixel layout unscaled.
  for (const char* absent : {"<dependency", "Common-Controls", "dpiAware", "dpiAwareness"}) {
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
  }
}

// The modules of a process whose file name is the given one, lower case.
std::vector<std::string> ModulePaths(DWORD pid, const char* fileName) {
  std::vector<std::string> paths;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return paths;
  std::vector<HMODULE> modules(1024);
  DWORD needed = 0;
  if (EnumProcessModules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (HMODULE module : modules) {
      char path[MAX_PATH] = {};
      if (!GetModuleFileNameExA(process, module, path, MAX_PATH)) continue;
      std::string lower = Lower(path);
      size_t slash = lower.find_last_of('\\');
      if (lower.substr(slash == std::string::npos ? 0 : slash + 1) == fileName) paths.push_back(lower);
    }
  }
  CloseHandle(process);
  return paths;
}

TEST_F(ReleaseZip, UnpackedProgramLogsInToTheDemoServerAndShowsMainWindow) {
  // As the README says: the server's address in user配置.ini beside the
  // program, then the account typed into LoginWindow.
  ClientProcess client("release-zip");
  ClientOptions options;
  options.serverAddress = Env("MOSUN_RELEASE_SERVER");
  options.programFolder = ProgramFolder();
  ASSERT_FALSE(options.serverAddress.empty());
  ASSERT_TRUE(client.Start(options));
  HWND login = client.WaitForWindow(kLoginWindowClass);
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  ASSERT_TRUE(client.WaitForLogMessage(kConnected)) << ::testing::PrintToString(client.LogMessages());
  HWND main = client.FindWindowOfClass(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));

  const std::string account = Env("MOSUN_RELEASE_ACCOUNT");
  const std::string password = Env("MOSUN_RELEASE_PASSWORD");
  ASSERT_FALSE(account.empty());
  std::wstring wideAccount(account.begin(), account.end());
  std::wstring widePassword(password.begin(), password.end());
  SendToClient(client.Control(login, L::编辑框1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wideAccount.c_str()),
               "WM_SETTEXT");
  SendToClient(client.Control(login, L::编辑框2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(widePassword.c_str()),
               "WM_SETTEXT");
  SendToClient(client.Control(login, L::登录按钮), BM_CLICK, 0, 0, "BM_CLICK");

  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }))
      << ::testing::PrintToString(client.LogMessages());
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(login); }));
  EXPECT_TRUE(client.WaitForLogMessage(">[登陆成功]"));
  client.Screenshot("release-main-window");

  // The account is remembered beside the program, the password protected.
  std::string settings = ReadFileBytes(client.Folder() + "\\" + kSettingsFileName);
  EXPECT_NE(settings.find("username=" + account), std::string::npos) << settings;
  EXPECT_EQ(settings.find(password), std::string::npos) << settings;
  EXPECT_NE(settings.find("address=" + options.serverAddress), std::string::npos) << settings;

  // The controls are the system's own: comctl32 from the system directory,
  // never the side-by-side Common Controls 6 assembly.
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  std::vector<std::string> comctl = ModulePaths(pid, "comctl32.dll");
  ASSERT_FALSE(comctl.empty()) << "comctl32.dll is not loaded";
  for (const std::string& path : comctl) EXPECT_EQ(path.find("winsxs"), std::string::npos) << path;
}

}  // namespace
