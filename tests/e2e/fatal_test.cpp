// The fatal error for an incomplete network library, found after Start has
// set the library's worker running: one box, nothing behind it, exit code -1.
#include <gtest/gtest.h>

#include "tests/e2e/support/session.h"

namespace {

TEST(Fatal, MissingFunctionAfterStartShowsOneBoxWithNothingBehindItAndExitsWithMinusOne) {
  // HP_Client_Send is first called by the project-list request, just after
  // Start; the connection then comes up behind the box.
  ScriptedServer server(NextTestAddress());
  ASSERT_TRUE(server.Listening());
  ClientProcess client("fatal");
  ClientOptions options;
  options.serverAddress = server.Address();
  options.missingFunction = "HP_Client_Send";
  ASSERT_TRUE(client.Start(options));
  HWND box = client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(client.MessageBoxText(box).find("HP_Client_Send"), std::string::npos) << client.MessageBoxText(box);
  ASSERT_TRUE(server.WaitForConnection());
  // Packs while the box is up: one would show an information box, one a
  // log line, and the close would start the reconnection timer.
  ASSERT_TRUE(server.SendPack("hello"));
  ASSERT_TRUE(server.SendPack("{\"msg\":\"behind the box\"}"));
  server.CloseConnection();
  // Once the client has closed its end, its worker has posted every receive
  // event; OK is posted after them, so the box's own message loop meets
  // those wake-ups before it meets OK.
  ASSERT_TRUE(WaitForConnectionsTo(server.Address(), 5555));
  client.PressOk(box);
  ASSERT_TRUE(WaitUntil([&] { return !client.Running() || client.MessageBoxCount() > 1; }));
  ASSERT_LE(client.MessageBoxCount(), 1);
  EXPECT_EQ(client.WaitForExit(), static_cast<long>(0xFFFFFFFF));
  // The log ends where the box came up: with the accepted start.
  EXPECT_EQ(client.LogMessages(), std::vector<std::string>{kStartAccepted});
}

}  // namespace
