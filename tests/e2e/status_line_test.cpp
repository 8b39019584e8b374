// The status line of LoginWindow and RegisterWindow in the real client: the
// server's answers and the connection's state as the user reads them, while
// MainWindow is hidden, against a scripted server and against an address
// nothing listens on. The line is read as screen readers read it, as the
// window text of the control 状态行.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"
#include "ui/status_line.h"

namespace {

namespace L = LoginControl;
namespace R = RegisterControl;

constexpr char kStoredAccount[] = "[login]\r\nusername=alice\r\npassword=s3cret\r\n";
constexpr char kSent[] = " > [提交数据]....";
constexpr char kStartRefused[] = ">[初始化配置错误]";

void Click(ClientProcess& client, HWND window, int id) {
  SendToClient(client.Control(window, id), BM_CLICK, 0, 0, "BM_CLICK");
}

// The client started on an address nothing answers; its LoginWindow.
HWND StartWithoutServer(ClientProcess& client, const std::string& address) {
  ClientOptions options;
  options.serverAddress = address;
  options.extraSettings = kStoredAccount;
  return client.Start(options) ? client.WaitForWindow(kLoginWindowClass) : nullptr;
}

TEST(StatusLine, TheServersAnswersShowInTheVisibleWindowWithinASecond) {
  Session s("status-answers", NextTestAddress(), kStoredAccount);
  ASSERT_TRUE(s.Connected());
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  HWND loginLine = s.client.Control(login, L::状态行);
  ASSERT_NE(loginLine, nullptr);
  // Connected: "正在连接服务器…" is gone.
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(loginLine).empty(); }, 5)) << s.client.Text(loginLine);
  Click(s.client, login, L::图形按钮2);
  HWND reg = s.client.WaitForWindow(kRegisterWindowClass);
  ASSERT_NE(reg, nullptr);
  HWND regLine = s.client.Control(reg, R::状态行);
  ASSERT_NE(regLine, nullptr);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"3\",\"msg\":\"注册成功\"}"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(regLine) == "注册成功"; }, 1)) << s.client.Text(regLine);
  EXPECT_TRUE(s.client.WaitForLogMessage(">[注册成功]"));
  EXPECT_TRUE(IsWindowVisible(reg));  // stays open after a registration
  // A peer's CR LF stays on the one line.
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"用户名\\r\\n已存在\"}"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(regLine) == "用户名  已存在"; }, 1)) << s.client.Text(regLine);
  // Back in LoginWindow the same line; its fields as they were.
  Click(s.client, reg, R::图形按钮_已有账号);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  EXPECT_EQ(s.client.Text(loginLine), "用户名  已存在");
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框1)), "alice");
}

// Answers keep coming while the user goes back and forth between the two
// windows, each RegisterWindow made and destroyed in turn: whichever window
// is up shows the newest answer, and the program lives on.
TEST(StatusLine, AnswersWhileTheWindowsAreSwitchedReachTheOneThatIsUp) {
  Session s("status-switch", NextTestAddress(), kStoredAccount);
  ASSERT_TRUE(s.Connected());
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  HWND loginLine = s.client.Control(login, L::状态行);
  // 200 answers in one write, the last "答复 <tag>".
  auto sendBurst = [&](const std::string& tag) {
    std::string burst;
    for (int i = 0; i < 199; ++i) burst += ScriptedServer::Frame("{\"msg\":\"答复 " + std::to_string(i) + "\"}");
    return s.server.SendRaw(burst + ScriptedServer::Frame("{\"msg\":\"答复 " + tag + "\"}"));
  };
  // Each switch hides a window, which under Xvfb without a window manager
  // costs Wine about 2 s: three rounds.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string tag = std::to_string(round);
    ASSERT_TRUE(sendBurst(tag + "a"));
    Click(s.client, login, L::图形按钮2);
    HWND reg = s.client.WaitForWindow(kRegisterWindowClass);
    ASSERT_NE(reg, nullptr);
    HWND regLine = s.client.Control(reg, R::状态行);
    ASSERT_TRUE(sendBurst(tag + "b"));
    EXPECT_TRUE(WaitUntil([&] { return s.client.Text(regLine) == "答复 " + tag + "b"; }, 5)) << s.client.Text(regLine);
    ASSERT_TRUE(sendBurst(tag + "c"));
    Click(s.client, reg, R::图形按钮_已有账号);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(reg) && IsWindowVisible(login) != FALSE; }));
    EXPECT_TRUE(WaitUntil([&] { return s.client.Text(loginLine) == "答复 " + tag + "c"; }, 5))
        << s.client.Text(loginLine);
  }
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"最后的答复\"}"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(loginLine) == "最后的答复"; }, 5)) << s.client.Text(loginLine);
  EXPECT_TRUE(s.client.Running());
  EXPECT_EQ(Count(s.client.LogMessages(), ">[答复 198]"), 9u);
}

TEST(StatusLine, WrongPasswordGivesItsBoxAndNoStatus) {
  Session s("status-wrong", NextTestAddress(), kStoredAccount);
  ASSERT_TRUE(s.Connected());
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  HWND line = s.client.Control(login, L::状态行);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"\",\"money\":\"\",\"msg\":\"密码错误\"}"));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(s.client.MessageBoxText(box), "登录密码错误");
  s.client.PressOk(box);
  ASSERT_TRUE(s.client.WaitForLogMessage(">[密码错误]"));
  EXPECT_EQ(s.client.Text(line), "");
}

TEST(StatusLine, LoggedInNothingChangesItAnyMore) {
  Session s("status-loggedin", NextTestAddress(), kStoredAccount);
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  HWND line = s.client.Control(login, L::状态行);
  ASSERT_NE(s.LoggedIn(), nullptr);
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"余额不足，请充值\"}"));
  ASSERT_TRUE(s.client.WaitForLogMessage(">[余额不足，请充值]"));
  s.server.CloseConnection();
  ASSERT_TRUE(s.client.WaitForLogMessage(kClosed));
  EXPECT_EQ(s.client.Text(line), "");
}

// Nothing listens at first: the line says so and how it goes on; a click
// says at once that nothing is sent now and what the reconnection will do; a
// peer that comes up clears the line. The log holds the connection's lines
// as it always did, and nothing of the line.
TEST(StatusLine, WithoutAServerTheLineSaysSoUntilAPeerComesUp) {
  const std::string address = NextTestAddress();
  ClientProcess client("status-noserver");
  HWND login = StartWithoutServer(client, address);
  ASSERT_NE(login, nullptr);
  HWND line = client.Control(login, L::状态行);
  ASSERT_NE(line, nullptr);
  const std::string unreachable = "无法连接服务器 " + address + ":5555，每 5 秒重试";
  ASSERT_TRUE(WaitUntil([&] { return client.Text(line) == unreachable; }, 10)) << client.Text(line);
  client.Screenshot("login-window-unreachable");
  // Right after a tick's close, so that no close comes between the click
  // and the reading.
  size_t closes = Count(client.LogMessages(), kClosed);
  ASSERT_TRUE(WaitUntil([&] { return Count(client.LogMessages(), kClosed) > closes; }, 10));
  SendToClient(client.Control(login, L::编辑框1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"bob"), "WM_SETTEXT");
  Click(client, login, L::登录按钮);
  EXPECT_EQ(client.Text(line), kAutomaticLoginStatus);
  EXPECT_TRUE(IsWindowVisible(login));
  // The settings are written as ever: the reconnection logs the new account in.
  ScriptedServer server(address);
  ASSERT_TRUE(server.Listening());
  EXPECT_TRUE(WaitUntil([&] { return client.Text(line).empty(); }, 7)) << client.Text(line);
  auto loggedInAsBob = [&] {
    for (const std::string& pack : server.Packs())
      if (pack.rfind("{\"code\":\"2\",\"username\":\"bob\"", 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(loggedInAsBob, 15));
  std::vector<std::string> log = client.LogMessages();
  for (const std::string& message : log) {
    EXPECT_TRUE(message == kStartAccepted || message == kStartRefused || message == kClosed ||
                message == kConnected || message == kSent)
        << message;
  }
  EXPECT_EQ(Count(log, kConnected), 1u);
  EXPECT_GE(Count(log, kClosed), 2u);
}

// An address that is no IPv4 address: the library refuses the start, no
// connection event ever comes and nothing retries. The line says at once
// that the server cannot be reached, without promising a retry, instead of
// "正在连接服务器…" for ever; a login click still says it is not connected.
TEST(StatusLine, AnAddressTheLibraryRefusesSaysSoAtOnce) {
  const std::string address = "墨隼服务器";
  ClientProcess client("status-badaddress");
  HWND login = StartWithoutServer(client, address);
  ASSERT_NE(login, nullptr);
  HWND line = client.Control(login, L::状态行);
  ASSERT_NE(line, nullptr);
  const std::string refused = "无法连接服务器 " + address + ":5555";
  EXPECT_TRUE(WaitUntil([&] { return client.Text(line) == refused; }, 2)) << client.Text(line);
  client.Screenshot("login-window-refused-address");
  Click(client, login, L::登录按钮);
  EXPECT_EQ(client.Text(line), kNotConnectedStatus);
  EXPECT_TRUE(IsWindowVisible(login));
  // The register window shows the same line.
  Click(client, login, L::图形按钮2);
  HWND reg = client.WaitForWindow(kRegisterWindowClass);
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(client.Text(client.Control(reg, R::状态行)), kNotConnectedStatus);
  EXPECT_EQ(client.LogMessages(), std::vector<std::string>{kStartRefused});
}

}  // namespace
