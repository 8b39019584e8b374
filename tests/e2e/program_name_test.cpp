// The program renamed by its user and put in a folder of his: started as
// 淺.exe, whose second byte is the backslash's, from a folder whose name ends
// in that character, it still finds the network library, the settings file,
// the log mirror and the skin engine beside itself, connects and shows
// LoginWindow.
#include <gtest/gtest.h>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

TEST(ProgramName, StartedAsAFileWhoseNameEndsInTheBackslashByteItConnectsAndShowsLoginWindow) {
  const std::string address = NextTestAddress();
  ScriptedServer server(address);
  ASSERT_TRUE(server.Listening()) << address;
  ClientProcess client("程序淺");
  ASSERT_EQ(client.Folder().back(), '\\');
  ClientOptions options;
  options.serverAddress = address;
  options.programFile = "淺.exe";
  ASSERT_EQ(options.programFile[1], '\\');
  ASSERT_TRUE(client.Start(options));

  // A folder misread shows the missing-library box instead, and ends.
  HWND login = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    login = client.FindWindowOfClass(kLoginWindowClass);
    return (login && IsWindowVisible(login)) || client.MessageBoxCount() > 0 || !client.Running();
  }));
  ASSERT_EQ(client.MessageBoxCount(), 0) << client.MessageBoxText(client.WaitForMessageBox(1));
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(IsWindowVisible(login));
  EXPECT_TRUE(server.WaitForConnection());
  // The log mirror is named by the settings file beside the program.
  EXPECT_TRUE(client.WaitForLogMessage(kConnected));
  EXPECT_NE(GetFileAttributesA((client.Folder() + "\\SkinH_EL.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((client.Folder() + "\\mosun.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
