// On scripts/run's desktop (scripts/tryout-desktop: icewm with its taskbar),
// run by tests/tryout/on_tryout_desktop: a box closed with the keyboard gives
// the activation and the X focus back to the program's window under it, so
// the next key typed, with no click in between, reaches that window.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

// The pointer rests on the bare desktop, away from every window, so that no
// key lands anywhere because of where it is.
bool PointAtTheDesktop(ClientProcess& client) { return client.XRun("mousemove 1270 5") && client.XRun("sleep 0.2"); }

bool Gone(HWND box) { return WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }); }

TEST(TryOutDesktop, AfterOkOnAnUnownedBoxOverMainWindowTheNextKeyReachesTheFocusedControl) {
  Session s("desktop-main", NextTestAddress());
  HWND main = s.LoggedIn();
  ASSERT_NE(main, nullptr);
  HWND output = s.client.Control(main, MainControl::列表框_输出);
  ASSERT_TRUE(s.client.ClickControl(output));
  HWND button = s.client.Control(main, MainControl::按钮_取手机号);
  RECT r;
  GetWindowRect(button, &r);
  ASSERT_TRUE(s.client.ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(s.client.MessageBoxText(box), "请先选择所要操作的项目！");
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  ASSERT_TRUE(PointAtTheDesktop(s.client));
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }));
  ASSERT_TRUE(s.client.Key("Return"));
  ASSERT_TRUE(Gone(box));
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; })) << "foreground " << GetForegroundWindow();
  HWND focus = s.client.Focus(main);
  EXPECT_TRUE(focus == main || IsChild(main, focus)) << "focus " << focus;
  // Esc in the visible MainWindow ends the program.
  ASSERT_TRUE(s.client.Key("Escape"));
  EXPECT_EQ(s.client.WaitForExit(), 0) << "the key was lost";
}

TEST(TryOutDesktop, AfterOkOnABoxOverLoginWindowTheNextKeyReachesTheAccountField) {
  Session s("desktop-login", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = s.client.FindWindowOfClass(kLoginWindowClass);
  HWND account = s.client.Control(login, LoginControl::编辑框1);
  ASSERT_TRUE(WaitUntil([&] { return s.client.Focus(login) == account; }));
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"\",\"money\":\"\",\"msg\":\"密码错误\"}"));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(PointAtTheDesktop(s.client));
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }));
  ASSERT_TRUE(s.client.Key("Return"));
  ASSERT_TRUE(Gone(box));
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == login; })) << "foreground " << GetForegroundWindow();
  const std::string before = s.client.Text(account);
  ASSERT_TRUE(s.client.Type("z"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(account) == before + "z"; }))
      << "the account field holds '" << s.client.Text(account) << "'";
}

}  // namespace
