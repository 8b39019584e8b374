// scripts/run lays a fresh copy of dist/ before each run (scripts/lay-run)
// and keeps the settings file: the account remembered at a login comes back
// filled in at the next start, with its protected password, and a section
// the user wrote by hand is left as it was. Whatever else the run left in
// the folder goes.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

namespace L = LoginControl;

constexpr char kHandWritten[] = "[我的备注]\r\n服务器=家里那台 ; 自己写的\r\n";

std::string Settings(ClientProcess& client) { return ReadFileBytes(client.Folder() + "\\user配置.ini"); }

void SetField(HWND field, const wchar_t* text) {
  SendToClient(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), "WM_SETTEXT");
}

TEST(TryOutFolder, ASecondCopyKeepsTheRememberedAccountAndAHandWrittenSection) {
  Session s("tryout", NextTestAddress(), kHandWritten);
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  ASSERT_NE(login, nullptr);
  SetField(s.client.Control(login, L::编辑框1), L"小明alice");
  SetField(s.client.Control(login, L::编辑框2), L"s3cret!");
  SendToClient(s.client.Control(login, L::登录按钮), BM_CLICK, 0, 0, "BM_CLICK");
  ASSERT_TRUE(WaitUntil([&] { return Settings(s.client).find("password=") != std::string::npos; })) << Settings(s.client);
  const std::string written = Settings(s.client);
  EXPECT_EQ(written.find("s3cret!"), std::string::npos) << "the password is stored protected: " << written;

  // The run ends; the next run's copy step lays the folder anew.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, s.client.ProcessId());
  ASSERT_NE(process, nullptr);
  TerminateProcess(process, 0);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  const std::string left = s.client.Folder() + "\\left-by-the-run.txt";
  ASSERT_TRUE(WriteWhole(left, "x"));
  ASSERT_TRUE(DeleteFileA((s.client.Folder() + "\\mosun.exe").c_str()));
  ASSERT_TRUE(s.client.RunShell("bash '" MOSUN_LAY_RUN "' '" + UnixPath(MOSUN_DIST_DIR) + "' '" +
                                UnixPath(s.client.Folder()) + "'"));
  EXPECT_EQ(GetFileAttributesA(left.c_str()), INVALID_FILE_ATTRIBUTES) << "a fresh copy";
  EXPECT_EQ(Settings(s.client), written);
  EXPECT_NE(GetFileAttributesA((s.client.Folder() + "\\mosun.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA((s.client.Folder() + "\\" + kLogMirrorFile).c_str()), INVALID_FILE_ATTRIBUTES)
      << "the log mirror the settings name is kept";

  ASSERT_TRUE(s.client.StartAgain());
  login = s.client.WaitForWindow(kLoginWindowClass);
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框1)), "小明alice");
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框2)), "s3cret!");
  const std::string after = Settings(s.client);
  EXPECT_NE(after.find(kHandWritten), std::string::npos) << after;
  EXPECT_EQ(after, written);
}

}  // namespace
