// LoginWindow, RegisterWindow and MainWindow with real keyboard and mouse
// input at the X level: typing the account, Enter and Esc, the buttons' faces.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

namespace L = LoginControl;
namespace R = RegisterControl;

std::string Settings(ClientProcess& client) {
  std::ifstream in(client.Folder() + "\\user配置.ini", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

HWND VisibleLogin(ClientProcess& client) {
  HWND login = client.WaitForWindow(kLoginWindowClass);
  WaitUntil([&] { return login && IsWindowVisible(login); });
  return login;
}

bool TypeInto(ClientProcess& client, HWND field, const std::string& text) {
  return client.ClickControl(field) && client.XRun("type --delay 30 '" + text + "'") &&
         WaitUntil([&] { return client.Text(field) == text; });
}

TEST(LoginInput, TypedAccountIsSentAsItsDigestAndStored) {
  Session s("typed-login", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = VisibleLogin(s.client);
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(login, L::编辑框1), "bob"));
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(login, L::编辑框2), "pass1"));
  SendToClient(s.client.Control(login, L::登录按钮), BM_CLICK, 0, 0, "BM_CLICK");
  ASSERT_TRUE(s.server.WaitForPacks(1));
  EXPECT_EQ(s.server.Packs().back(), "{\"code\":\"2\",\"username\":\"bob\",\"md5\":\"a722c63db8ec8625af6cf71cb8c2d939\"}");
  std::string settings = Settings(s.client);
  EXPECT_NE(settings.find("[login]\r\nusername=bob\r\npassword="), std::string::npos) << settings;
  EXPECT_EQ(settings.find("pass1"), std::string::npos);
}

TEST(LoginInput, EnterInTheAccountFieldMovesTheFocusAndSendsNothing) {
  Session s("enter", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = VisibleLogin(s.client);
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(login, L::编辑框1), "bob"));
  ASSERT_TRUE(s.client.Key("Return"));
  EXPECT_TRUE(s.client.WaitForFocus(s.client.Control(login, L::编辑框2)));
  // Nothing but, at most, the project list request of the start.
  for (const std::string& pack : s.server.Packs()) EXPECT_EQ(pack, "{\"code\":\"pall\"}");
}

TEST(LoginInput, TypingAtOnceGoesIntoTheAccountField) {
  Session s("first-focus", NextTestAddress());
  HWND login = VisibleLogin(s.client);
  HWND account = s.client.Control(login, L::编辑框1);
  ASSERT_TRUE(s.client.WaitForFocus(account));
  ASSERT_TRUE(s.client.XRun("type --delay 30 'zed'"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(account) == "zed"; }));
}

TEST(LoginInput, EscClosesLoginWindowAndTheProgramRunsOn) {
  Session s("esc-login", NextTestAddress());
  HWND login = VisibleLogin(s.client);
  ASSERT_TRUE(s.client.ClickControl(s.client.Control(login, L::编辑框1)));
  ASSERT_TRUE(s.client.Key("Escape"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.FindWindowOfClass(kLoginWindowClass) == nullptr; }));
  EXPECT_TRUE(s.client.Running());
  EXPECT_NE(s.client.FindWindowOfClass(kMainWindowClass), nullptr);
}

TEST(LoginInput, RegistrationSendsItsFiveMembersAndStoresTheAccount) {
  Session s("register", NextTestAddress(), "[login]\r\nusername=alice\r\npassword=s3cret\r\n");
  ASSERT_TRUE(s.Connected());
  HWND login = VisibleLogin(s.client);
  SendToClient(s.client.Control(login, L::图形按钮2), BM_CLICK, 0, 0, "BM_CLICK");
  HWND reg = s.client.WaitForWindow(kRegisterWindowClass);
  ASSERT_TRUE(WaitUntil([&] { return reg && IsWindowVisible(reg); }));
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(reg, R::编辑框_注册账号), "carol"));
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(reg, R::编辑框_注册密码), "newpw9"));
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(reg, R::编辑框_注册邮箱), "c@qq.com"));
  // Esc means nothing here.
  ASSERT_TRUE(s.client.Key("Escape"));
  s.client.Screenshot("register-window-filled");
  SendToClient(s.client.Control(reg, R::图形按钮_注册), BM_CLICK, 0, 0, "BM_CLICK");
  ASSERT_TRUE(s.server.WaitForPacks(1));
  EXPECT_EQ(s.server.Packs().back(),
            "{\"code\":\"1\",\"username\":\"carol\",\"password\":\"newpw9\",\"md5\":\"8a471654cb79918407374852b2fc091e\","
            "\"qqmail\":\"c@qq.com\"}");
  EXPECT_TRUE(IsWindow(reg));
  std::string settings = Settings(s.client);
  EXPECT_NE(settings.find("username=carol"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("newpw9"), std::string::npos) << settings;
  // Back to LoginWindow, which still holds what it read at start.
  SendToClient(s.client.Control(reg, R::图形按钮_已有账号), BM_CLICK, 0, 0, "BM_CLICK");
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框1)), "alice");
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框2)), "s3cret");
}

TEST(LoginInput, EscInTheVisibleMainWindowEndsTheProgram) {
  Session s("esc-main", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"1\",\"money\":\"1\",\"msg\":\"登陆成功\"}"));
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  ASSERT_TRUE(s.client.ClickControl(s.client.Control(main, MainControl::列表框_输出)));
  ASSERT_TRUE(s.client.Key("Escape"));
  EXPECT_EQ(s.client.WaitForExit(), 0);
  EXPECT_TRUE(s.server.WaitForClientClose());
}

TEST(LoginInput, ButtonFacesFollowThePointer) {
  Session s("faces", NextTestAddress());
  HWND login = VisibleLogin(s.client);
  HWND button = s.client.Control(login, L::登录按钮);
  RECT r;
  GetWindowRect(button, &r);
  int x = (r.left + r.right) / 2;
  int y = (r.top + r.bottom) / 2;
  // Shot of the whole screen each time; the review crops what it needs.
  ASSERT_TRUE(s.client.XRun("mousemove " + std::to_string(x) + " " + std::to_string(y)));
  ASSERT_TRUE(s.client.XRun("mousemove_relative 1 1"));
  s.client.Screenshot("login-button-hover");
  ASSERT_TRUE(s.client.XRun("mousedown 1"));
  s.client.Screenshot("login-button-pressed");
  ASSERT_TRUE(s.client.XRun("mouseup 1"));
  // The release over the button is a click: the login request (empty account).
  ASSERT_TRUE(s.server.WaitForConnection());
  EXPECT_TRUE(s.server.WaitForPacks(1));
}

}  // namespace
