// The program's keys during a reconnection tick's one-second wait, typed for
// real at the X level: the wait handles messages, and the program's keys
// among them, as the main loop does.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

constexpr char kStartRefused[] = ">[初始化配置错误]";  // a tick that finds the connection up

size_t LoginsReceived(ScriptedServer& server) {
  std::vector<std::string> packs = server.Packs();
  return static_cast<size_t>(std::count_if(packs.begin(), packs.end(), [](const std::string& pack) {
    return pack.rfind("{\"code\":\"2\"", 0) == 0;
  }));
}

// "c" into the log empties it inside the wait, and Esc in MainWindow ends
// the program before the tick's login goes out. A key goes in as soon as the
// tick's start line shows. No login is answered, so every tick waits again:
// a "c" whose effect was not seen before that tick's login reached the
// server is tried again at the next tick.
TEST(ReconnectionInput, TheLogsCAndEscTakeEffectDuringATicksWait) {
  Session s("reconnectkeys", NextTestAddress(), "[login]\r\nusername=alice\r\npassword=s3cret\r\n");
  HWND main = s.LoggedIn();
  ASSERT_NE(main, nullptr);
  HWND log = s.client.Control(main, MainControl::列表框_输出);
  ASSERT_TRUE(s.client.ClickControl(log));
  s.server.CloseConnection();
  size_t ticks = Count(s.client.LogMessages(), kStartRefused);
  // Waits for the next tick that finds the connection up; the logins the
  // server had by then.
  auto nextWait = [&] {
    EXPECT_TRUE(s.client.WaitForLogMessage(kStartRefused, 30, ++ticks)) << s.Log();
    return LoginsReceived(s.server);
  };
  bool emptiedInTheWait = false;
  for (int attempt = 0; attempt < 3 && !emptiedInTheWait; ++attempt) {
    size_t logins = nextWait();
    ASSERT_TRUE(s.client.Key("c"));
    // The log first, then the server: an empty log seen while the server
    // still waits for the tick's login was emptied inside the wait (after
    // it, the login's send line is there).
    WaitUntil(
        [&] {
          bool empty = s.client.ListBoxItems(log).empty();
          bool loginSent = LoginsReceived(s.server) > logins;
          emptiedInTheWait = empty && !loginSent;
          return empty || loginSent;
        },
        10);
  }
  EXPECT_TRUE(emptiedInTheWait) << s.Log();
  size_t logins = nextWait();
  ASSERT_TRUE(s.client.Key("Escape"));
  EXPECT_EQ(s.client.WaitForExit(), 0);
  EXPECT_EQ(LoginsReceived(s.server), logins) << "the tick's login went out: Esc was taken after the wait";
}

}  // namespace
