// The program's spine end to end: the real mosun.exe against a scripted
// server, each test on its own loopback address. Tests wait for particular
// log lines and never count positions.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

TEST(Spine, StartLogsTheAcceptedStartThenTheConnection) {
  Session s("start", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  std::vector<std::string> messages = s.client.LogMessages();
  auto accepted = std::find(messages.begin(), messages.end(), kStartAccepted);
  auto connected = std::find(messages.begin(), messages.end(), kConnected);
  ASSERT_NE(accepted, messages.end());
  EXPECT_LT(accepted, connected);
  // MainWindow exists but is not shown before a login.
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_EQ(r.right - r.left, 829);
  EXPECT_EQ(r.bottom - r.top, 635);
}

TEST(Spine, PacksFromTheServerAreLoggedInOrder) {
  Session s("packs", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"1\"}"));
  // Two packs back to back, in one write.
  ASSERT_TRUE(s.server.SendRaw(ScriptedServer::Frame("{\"msg\":\"2\"}") + ScriptedServer::Frame("{\"msg\":\"3\"}")));
  ASSERT_TRUE(s.client.WaitForLogMessage(">[3]"));
  std::vector<std::string> messages = s.client.LogMessages();
  auto connected = std::find(messages.begin(), messages.end(), kConnected);
  ASSERT_NE(connected, messages.end());
  std::vector<std::string> after(connected + 1, messages.end());
  after.erase(std::remove(after.begin(), after.end(), std::string(" > [提交数据]....")), after.end());
  EXPECT_EQ(after, (std::vector<std::string>{kArrived, ">[1]", kArrived, ">[2]", kArrived, ">[3]"})) << s.Log();
}

TEST(Spine, ServerClosingIsLogged) {
  Session s("close", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  s.server.CloseConnection();
  EXPECT_TRUE(s.client.WaitForLogMessage(kClosed));
}

TEST(Spine, BadHeaderGivesOnlyTheCloseLine) {
  Session s("badheader", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  // Flag 0 where 1023 is expected, then a body.
  ASSERT_TRUE(s.server.SendRaw(ScriptedServer::Frame("{\"code\":\"xyz\"}", 0)));
  ASSERT_TRUE(s.client.WaitForLogMessage(kClosed));
  EXPECT_TRUE(s.server.WaitForClientClose());
  std::vector<std::string> messages = s.client.LogMessages();
  EXPECT_EQ(Count(messages, kArrived), 0u);
  EXPECT_EQ(Count(messages, kClosed), 1u);
}

TEST(Spine, ZeroLengthHeaderClosesTheConnection) {
  Session s("zerolength", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  // Flag 1023 and length 0: no pack is empty. (Every 22-bit length fits the
  // client's maximum of 0x3FFFFF, so this is the bad length a peer can send.)
  ASSERT_TRUE(s.server.SendRaw(std::string("\x00\x00\xC0\xFF", 4)));
  ASSERT_TRUE(s.client.WaitForLogMessage(kClosed));
  EXPECT_TRUE(s.server.WaitForClientClose());
  EXPECT_EQ(Count(s.client.LogMessages(), kArrived), 0u);
}

TEST(Spine, WithoutAServerTheStartIsAcceptedAndACloseFollows) {
  ClientProcess client("noserver");
  ClientOptions options;
  options.serverAddress = NextTestAddress();  // nothing listens there
  ASSERT_TRUE(client.Start(options));
  ASSERT_TRUE(client.WaitForLogMessage(kStartAccepted));
  EXPECT_TRUE(client.WaitForLogMessage(kClosed));
  EXPECT_EQ(Count(client.LogMessages(), kConnected), 0u);
}

TEST(Spine, MinimiseButtonLeavesTheWindowMinimisedNotHidden) {
  Session s("minimise", NextTestAddress());
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  SendToClient(s.client.Control(main, MainControl::图形按钮3), BM_CLICK, 0, 0, "BM_CLICK");
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) && IsIconic(main); }));
  // 图形按钮2 does nothing.
  SendToClient(s.client.Control(main, MainControl::图形按钮2), BM_CLICK, 0, 0, "BM_CLICK");
  EXPECT_TRUE(s.client.Running());
  EXPECT_TRUE(IsIconic(main));
}

TEST(Spine, CloseButtonEndsTheProgramWithExitCodeZero) {
  Session s("closebutton", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  SendToClient(s.client.Control(main, MainControl::图形按钮1), BM_CLICK, 0, 0, "BM_CLICK");
  EXPECT_EQ(s.client.WaitForExit(), 0);
  EXPECT_TRUE(s.server.WaitForClientClose());
}

}  // namespace
