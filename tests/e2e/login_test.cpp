// LoginWindow and RegisterWindow in the real client: what is shown at start,
// the login and registration requests on the wire, the settings file, and the
// server's answers. Buttons are clicked with BM_CLICK.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

namespace L = LoginControl;
namespace R = RegisterControl;

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A session whose settings file already holds an account (in clear text, as
// an earlier version wrote it).
struct LoginSession : Session {
  LoginSession(const char* name, const std::string& address)
      : Session(name, address, "[login]\r\nusername=alice\r\npassword=s3cret\r\n") {}
  HWND Login() { return client.WaitForWindow(kLoginWindowClass); }
  void Click(HWND window, int id) { SendToClient(client.Control(window, id), BM_CLICK, 0, 0, "BM_CLICK"); }
  std::string Settings() { return ReadFileBytes(client.Folder() + "\\user配置.ini"); }
};

TEST(Login, AtStartOnlyLoginWindowIsShownWithTheStoredAccount) {
  LoginSession s("loginstart", NextTestAddress());
  HWND login = s.Login();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框1)), "alice");
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框2)), "s3cret");
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(GetWindow(login, GW_OWNER), main);
  EXPECT_EQ(s.client.FindWindowOfClass(kRegisterWindowClass), nullptr);
  RECT r;
  GetWindowRect(login, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 400) / 2);
  // 编辑框1 is a layered child of the window with white as its colour key.
  HWND account = s.client.Control(login, L::编辑框1);
  EXPECT_EQ(GetParent(account), login);
  EXPECT_TRUE(GetWindowLongW(account, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(s.client.Control(login, L::编辑框2), GWL_STYLE) & ES_PASSWORD);
  EXPECT_FALSE(GetWindowLongW(login, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  s.client.Screenshot("login-window");
}

TEST(Login, LoginClickSendsTheDigestAndRewritesTheFileProtected) {
  LoginSession s("loginclick", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = s.Login();
  s.Click(login, L::登录按钮);
  ASSERT_TRUE(s.server.WaitForPacks(2));
  std::vector<std::string> packs = s.server.Packs();
  EXPECT_EQ(packs.back(), "{\"code\":\"2\",\"username\":\"alice\",\"md5\":\"33e1b232a4e6fa0028a6670753749a17\"}");
  // Written at once, whatever the answer: the password no longer in clear.
  std::string settings = s.Settings();
  EXPECT_NE(settings.find("username=alice"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("s3cret"), std::string::npos) << settings;
  EXPECT_NE(settings.find("[server]"), std::string::npos) << settings;
  // LoginWindow stays open and unchanged.
  EXPECT_TRUE(IsWindowVisible(login));
}

TEST(Login, SuccessShowsMainWindowAndHidesLoginWindow) {
  LoginSession s("loginok", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = s.Login();
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"15\",\"money\":12.50,\"msg\":\"登陆成功\"}"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(login); }));
  EXPECT_TRUE(IsWindow(login));  // hidden, not closed
  EXPECT_TRUE(s.client.WaitForLogMessage(">[登陆成功]"));
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 829) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 635) / 2);
  s.client.Screenshot("main-window-after-login");
}

TEST(Login, LoginWithTheOtherCharacterIsOnlyLogged) {
  LoginSession s("login-lu", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"msg\":\"登录成功\"}"));
  ASSERT_TRUE(s.client.WaitForLogMessage(">[登录成功]"));
  EXPECT_FALSE(IsWindowVisible(s.client.FindWindowOfClass(kMainWindowClass)));
  EXPECT_TRUE(IsWindowVisible(s.Login()));
}

TEST(Login, WrongPasswordShowsItsBoxOverLoginWindow) {
  LoginSession s("loginwrong", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = s.Login();
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"\",\"money\":\"\",\"msg\":\"密码错误\"}"));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(s.client.MessageBoxText(box), "登录密码错误");
  EXPECT_EQ(GetWindow(box, GW_OWNER), login);
  // The log line follows the box.
  EXPECT_EQ(Count(s.client.LogMessages(), ">[密码错误]"), 0u);
  s.client.PressOk(box);
  EXPECT_TRUE(s.client.WaitForLogMessage(">[密码错误]"));
  EXPECT_TRUE(IsWindowVisible(login));
}

TEST(Login, CloseButtonDestroysLoginWindowAndTheProgramRunsOn) {
  LoginSession s("loginclose", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = s.Login();
  s.Click(login, L::图形按钮1);
  ASSERT_TRUE(WaitUntil([&] { return s.client.FindWindowOfClass(kLoginWindowClass) == nullptr; }));
  EXPECT_TRUE(s.client.Running());
  // The hidden MainWindow still holds the connection: a later success shows it.
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"msg\":\"登陆成功\"}"));
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
}

TEST(Login, BothWaysBackFromRegistrationBringLoginWindowBack) {
  LoginSession s("register-back", NextTestAddress());
  HWND login = s.Login();
  for (int way : {R::图形按钮_已有账号, R::图形按钮1}) {
    s.Click(login, L::图形按钮2);
    HWND reg = s.client.WaitForWindow(kRegisterWindowClass);
    ASSERT_NE(reg, nullptr) << "way " << way << " login visible " << IsWindowVisible(login);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(login); }));
    EXPECT_TRUE(IsWindowVisible(reg));
    EXPECT_TRUE(GetWindowLongW(reg, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_FALSE(GetWindowLongW(s.client.Control(reg, R::编辑框_注册密码), GWL_STYLE) & ES_PASSWORD);
    if (way == R::图形按钮1) s.client.Screenshot("register-window");
    s.Click(reg, way);
    ASSERT_TRUE(WaitUntil([&] { return s.client.FindWindowOfClass(kRegisterWindowClass) == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
    EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框1)), "alice");
  }
}

TEST(Login, SuccessWhileRegisteringShowsMainWindowAndRegisterWindowStays) {
  LoginSession s("register-login", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = s.Login();
  s.Click(login, L::图形按钮2);
  HWND reg = s.client.WaitForWindow(kRegisterWindowClass);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"msg\":\"登陆成功\"}"));
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  EXPECT_TRUE(IsWindowVisible(reg));
  s.Click(reg, R::图形按钮1);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
}

}  // namespace
