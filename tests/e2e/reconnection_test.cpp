// Reconnection and automatic login end to end: the real client against a
// scripted server that closes the connection, stops listening and answers
// logins. Each case has its own addresses, so the cases run side by side.
//
// Times are taken where the events can be seen: connections and login
// requests on the server's side, and for a server that is not listening, the
// moments the client's own log mirror gains its ">[初始化搜索完毕]" lines. The
// timer's period is 5 s; bounds leave room for a loaded machine. Checks that
// nothing more happens wait one period and a margin: that is the time in
// which the behaviour would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "protocol/md5.h"
#include "tests/e2e/support/demo_server.h"
#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

constexpr char kStartRefused[] = ">[初始化配置错误]";
constexpr char kStoredAccount[] = "[login]\r\nusername=alice\r\npassword=s3cret\r\n";
constexpr char kLoggedIn[] = "{\"code\":\"login\",\"uid\":\"9\",\"money\":\"12\",\"msg\":\"登陆成功\"}";
constexpr int kQuietSeconds = 7;  // one period of the timer and a margin

std::string LoginPack(const std::string& name, const std::string& password) {
  return "{\"code\":\"2\",\"username\":\"" + name + "\",\"md5\":\"" + Md5Hex(password) + "\"}";
}

std::vector<std::string> LoginPacks(ScriptedServer& server) {
  std::vector<std::string> logins;
  for (const std::string& pack : server.Packs()) {
    if (pack.rfind("{\"code\":\"2\"", 0) == 0) logins.push_back(pack);
  }
  return logins;
}

using Clock = ULONGLONG;
Clock Now() { return GetTickCount64(); }

// The moment a condition was first seen to hold, or 0 after the deadline.
template <typename Predicate>
Clock SeenAt(Predicate predicate, int seconds = 30) {
  return WaitUntil(predicate, seconds) ? Now() : 0;
}

Clock LoginSeenAt(ScriptedServer& server, size_t count, int seconds = 30) {
  return SeenAt([&] { return LoginPacks(server).size() >= count; }, seconds);
}

Clock ConnectionSeenAt(ScriptedServer& server, int count, int seconds = 30) {
  return SeenAt([&] { return server.ConnectionCount() >= count; }, seconds);
}

Clock LogSeenAt(ClientProcess& client, const std::string& message, size_t occurrences, int seconds = 30) {
  return SeenAt([&] { return Count(client.LogMessages(), message) >= occurrences; }, seconds);
}

void ExpectBetween(Clock from, Clock to, Clock least, Clock most, const char* what) {
  ASSERT_NE(from, 0u) << what;
  ASSERT_NE(to, 0u) << what;
  EXPECT_GE(to - from, least) << what;
  EXPECT_LE(to - from, most) << what;
}

// No tick for a period and a margin: neither kind of start line, no login.
void ExpectNoTick(Session& s, size_t logins) {
  std::vector<std::string> messages = s.client.LogMessages();
  size_t accepted = Count(messages, kStartAccepted);
  size_t refused = Count(messages, kStartRefused);
  EXPECT_FALSE(WaitUntil(
      [&] {
        std::vector<std::string> now = s.client.LogMessages();
        return Count(now, kStartAccepted) > accepted || Count(now, kStartRefused) > refused;
      },
      kQuietSeconds))
      << s.Log();
  EXPECT_EQ(LoginPacks(s.server).size(), logins);
}

// Connected, closed by the server, and connected again by the first tick;
// the moment of the new connection.
Clock ReconnectedAfterAClose(Session& s) {
  if (!s.Connected()) return 0;
  s.server.CloseConnection();
  return ConnectionSeenAt(s.server, 2);
}

TEST(Reconnection, OneCloseGivesOneLoginAboutElevenSecondsLaterAndNoMore) {
  Session s("reconnect", NextTestAddress(), kStoredAccount);
  ASSERT_TRUE(s.Connected());
  // The first connection at start succeeded: no tick runs before a close.
  ExpectNoTick(s, 0);
  Clock closed = Now();
  s.server.CloseConnection();
  Clock reconnected = ConnectionSeenAt(s.server, 2);
  Clock login = LoginSeenAt(s.server, 1);
  ExpectBetween(closed, reconnected, 4500, 9000, "first tick reconnects");
  ExpectBetween(closed, login, 10500, 16000, "the login one second after the second tick");
  ExpectBetween(reconnected, login, 5500, 10000, "a tick, then one second");
  EXPECT_EQ(LoginPacks(s.server), std::vector<std::string>{LoginPack("alice", "s3cret")});
  ASSERT_TRUE(s.server.SendPack(kLoggedIn));
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  // The reply stopped the timer.
  ExpectNoTick(s, 1);
}

TEST(Reconnection, AFailureReplyStopsTheTimerToo) {
  Session s("reconnectrefused", NextTestAddress(), kStoredAccount);
  ASSERT_TRUE(s.Connected());
  s.server.CloseConnection();
  ASSERT_NE(LoginSeenAt(s.server, 1), 0u) << s.Log();
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"msg\":\"密码错误\"}"));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(s.client.MessageBoxText(box), "登录密码错误");
  s.client.PressOk(box);
  ExpectNoTick(s, 1);
}

TEST(Reconnection, WithoutAServerAtStartTheTicksKeepTheirRhythmThenTheStoredAccountLogsIn) {
  const std::string address = NextTestAddress();
  ClientProcess client("reconnectnoserver");
  ASSERT_TRUE(client.Start({.serverAddress = address, .extraSettings = kStoredAccount}));
  ASSERT_NE(LogSeenAt(client, kClosed, 1), 0u);
  // Nobody logs in during this run: LoginWindow is closed at once.
  HWND login = client.WaitForWindow(kLoginWindowClass);
  ASSERT_NE(login, nullptr);
  PostMessageW(client.Control(login, LoginControl::图形按钮1), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(login) || !IsWindowVisible(login); }));
  // The start's own line, then one per tick, each failing with a close.
  std::vector<Clock> ticks;
  for (size_t n = 2; n <= 4; ++n) ticks.push_back(LogSeenAt(client, kStartAccepted, n));
  ExpectBetween(ticks[0], ticks[1], 4000, 7500, "second tick");
  ExpectBetween(ticks[1], ticks[2], 4000, 7500, "third tick");
  EXPECT_NE(LogSeenAt(client, kClosed, 4), 0u);
  // Listening now: the next tick connects, the one after logs in.
  ScriptedServer server(address);
  ASSERT_TRUE(server.Listening());
  ASSERT_TRUE(server.WaitForConnection(15));
  ASSERT_NE(LoginSeenAt(server, 1, 20), 0u);
  EXPECT_EQ(LoginPacks(server), std::vector<std::string>{LoginPack("alice", "s3cret")});
  ASSERT_TRUE(server.SendPack(kLoggedIn));
  HWND main = client.WaitForWindow(kMainWindowClass);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
}

TEST(Reconnection, ASecondCloseWhileTheTimerRunsDoesNotShiftTheTicks) {
  Session s("reconnecttwice", NextTestAddress(), kStoredAccount);
  Clock first = ReconnectedAfterAClose(s);
  ASSERT_NE(first, 0u);
  // Half a period into the next countdown, the connection drops again. Were
  // the countdown restarted, the next tick would come 7.5 s after the first.
  Sleep(2500);
  s.server.CloseConnection();
  Clock second = ConnectionSeenAt(s.server, 3);
  ExpectBetween(first, second, 4000, 6400, "the tick after the second close");
  ASSERT_NE(LoginSeenAt(s.server, 1), 0u);
  ASSERT_TRUE(s.server.SendPack(kLoggedIn));
}

TEST(Reconnection, AConnectionLostDuringTheWaitSendsNoLoginAndTheNextTickTriesAgain) {
  Session s("reconnectdrop", NextTestAddress(), kStoredAccount);
  ASSERT_NE(ReconnectedAfterAClose(s), 0u);
  // The tick that finds the connection up logs the refused start, then waits.
  ASSERT_NE(LogSeenAt(s.client, kStartRefused, 1), 0u);
  s.server.CloseConnection();
  ASSERT_NE(ConnectionSeenAt(s.server, 3), 0u) << s.Log();
  EXPECT_TRUE(LoginPacks(s.server).empty());
  ASSERT_NE(LoginSeenAt(s.server, 1), 0u) << s.Log();
  EXPECT_EQ(LoginPacks(s.server), std::vector<std::string>{LoginPack("alice", "s3cret")});
  ASSERT_TRUE(s.server.SendPack(kLoggedIn));
}

TEST(Reconnection, ClosingMainWindowDuringTheWaitEndsTheProgramWithZero) {
  Session s("reconnectquit", NextTestAddress(), kStoredAccount);
  ASSERT_NE(ReconnectedAfterAClose(s), 0u);
  ASSERT_NE(LogSeenAt(s.client, kStartRefused, 1), 0u);
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  PostMessageW(s.client.Control(main, MainControl::图形按钮1), BM_CLICK, 0, 0);
  EXPECT_EQ(s.client.WaitForExit(), 0);
  // The close fell inside the wait: no login went out.
  EXPECT_TRUE(LoginPacks(s.server).empty());
}

TEST(Reconnection, AManualLoginReplyStopsARunningTimer) {
  Session s("reconnectmanual", NextTestAddress(), kStoredAccount);
  ASSERT_NE(ReconnectedAfterAClose(s), 0u);
  // Before the next tick, the user logs in with the account shown.
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  PostMessageW(s.client.Control(login, LoginControl::登录按钮), BM_CLICK, 0, 0);
  ASSERT_NE(LoginSeenAt(s.server, 1, 4), 0u) << s.Log();
  ASSERT_TRUE(s.server.SendPack(kLoggedIn));
  ExpectNoTick(s, 1);
}

// ---- against the real demo server

TEST(Reconnection, TheDemoServerStoppedAndStartedAgainFindsTheUserLoggedInAgain) {
  ASSERT_TRUE(DemoServer::Built()) << "the demo server is not built (scripts/build builds it): " << MOSUN_DEMO_SERVER;
  const std::string address = NextTestAddress();
  DemoServer server(address);
  ASSERT_TRUE(server.Start()) << server.Log();
  ClientProcess client("reconnectdemo");
  ASSERT_TRUE(client.Start({.serverAddress = address, .extraSettings = "[login]\r\nusername=demo\r\npassword=demo123\r\n"}));
  ASSERT_TRUE(client.WaitForLogMessage(kConnected));
  HWND login = client.WaitForWindow(kLoginWindowClass);
  PostMessageW(client.Control(login, LoginControl::登录按钮), BM_CLICK, 0, 0);
  ASSERT_TRUE(client.WaitForLogMessage(">[登陆成功]"));
  HWND main = client.WaitForWindow(kMainWindowClass);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  ASSERT_TRUE(server.Stop());
  ASSERT_TRUE(client.WaitForLogMessage(kClosed));
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(client.WaitForLogMessage(">[登陆成功]", 30, 2));
  EXPECT_TRUE(IsWindowVisible(main));
}

}  // namespace
