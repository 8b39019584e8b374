// The project list at login: the run's one "pall" reaches the server whether
// the connection was up when start-up made it or not, so that 组合框1 holds
// the projects by the time MainWindow is shown, without a click on 更新项目.
#include <gtest/gtest.h>

#include <memory>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

constexpr char kProjects[] = "{\"code\":\"pall\",\"project\":\"1001[-]淘宝[-]接收[*]1002[-]京东[-]发送\"}";
constexpr char kLoggedIn[] = "{\"code\":\"login\",\"uid\":\"9\",\"money\":\"12\",\"msg\":\"登陆成功\"}";
constexpr char kStoredAccount[] = "[login]\r\nusername=alice\r\npassword=s3cret\r\n";

const std::vector<std::string> kListed = {"请下拉选择所要操作的项目", "1001[-]淘宝[-]接收", "1002[-]京东[-]发送"};

// Answers the project-list request as a server does, logs in, and returns
// MainWindow once shown with 组合框1 filled; null otherwise.
HWND AnsweredAndLoggedIn(ScriptedServer& server, ClientProcess& client) {
  if (!WaitUntil([&] { return Count(server.Packs(), kProjectListRequest) == 1; })) return nullptr;
  if (!server.SendPack(kProjects) || !server.SendPack(kLoggedIn)) return nullptr;
  HWND main = client.WaitForWindow(kMainWindowClass);
  if (!WaitUntil([&] { return IsWindowVisible(main) != FALSE; })) return nullptr;
  HWND combo = client.Control(main, MainControl::组合框1);
  return WaitUntil([&] { return client.ComboItems(combo) == kListed; }) ? main : nullptr;
}

// One more round trip, then the whole record: the run sent "pall" once.
void ExpectOneProjectListRequest(ScriptedServer& server, ClientProcess& client) {
  size_t arrived = Count(client.LogMessages(), kArrived);
  ASSERT_TRUE(server.SendPack("{\"code\":\"money\",\"money\":\"3\"}"));
  ASSERT_TRUE(client.WaitForLogMessage(kArrived, 30, arrived + 1));
  EXPECT_EQ(Count(server.Packs(), kProjectListRequest), 1u);
}

TEST(ProjectsAtLogin, AConnectionNotYetUpAtStartStillBringsTheListOnce) {
  // The server's accept queue is full, so the start-up connection cannot be
  // up when the request is made; it completes when the queue is emptied.
  ScriptedServer server(NextTestAddress(), 5555, ScriptedServer::Mode::kHeld);
  ASSERT_TRUE(server.Listening());
  ClientProcess client("pall-held");
  ClientOptions options;
  options.serverAddress = server.Address();
  ASSERT_TRUE(client.Start(options));
  ASSERT_TRUE(client.WaitForLogMessage(">[初始化搜索完毕]"));
  ASSERT_NE(client.WaitForWindow(kLoginWindowClass), nullptr);
  EXPECT_TRUE(server.Packs().empty());
  server.ReleaseHeld();
  ASSERT_TRUE(server.WaitForConnection());
  ASSERT_NE(AnsweredAndLoggedIn(server, client), nullptr) << "packs: " << server.Packs().size();
  ExpectOneProjectListRequest(server, client);
  // Nothing was sent before the connection's own request.
  EXPECT_EQ(server.Packs().front(), kProjectListRequest);
}

TEST(ProjectsAtLogin, WithTheServerDownAtStartTheTimersConnectionSendsTheListThenTheLogin) {
  const std::string address = NextTestAddress();
  ClientProcess client("pall-later");
  ClientOptions options;
  options.serverAddress = address;
  options.extraSettings = kStoredAccount;
  ASSERT_TRUE(client.Start(options));
  ASSERT_TRUE(client.WaitForLogMessage(" > [与服务器连接中断]...."));
  ScriptedServer server(address);
  ASSERT_TRUE(server.Listening());
  // The timer's next tick connects; the one after it logs in.
  ASSERT_TRUE(server.WaitForConnection(20));
  ASSERT_TRUE(server.WaitForPacks(2, 30));
  std::vector<std::string> packs = server.Packs();
  EXPECT_EQ(packs[0], kProjectListRequest);
  EXPECT_EQ(packs[1].rfind("{\"code\":\"2\",\"username\":\"alice\"", 0), 0u) << packs[1];
  ASSERT_NE(AnsweredAndLoggedIn(server, client), nullptr);
  ExpectOneProjectListRequest(server, client);
  // A later connection asks for nothing more.
  server.CloseConnection();
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() >= 2; }, 20));
  ASSERT_TRUE(client.WaitForLogMessage(kConnected, 30, 2));
  ExpectOneProjectListRequest(server, client);
}

}  // namespace
