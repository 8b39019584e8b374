// The keyboard in the three windows, with real keys at the X level: Tab and
// Shift+Tab walk each window's controls in the order of its layout, typing
// goes into the field Tab reached, and a picture button shows its focus
// frame once the keyboard has been used, and not before.
#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"
#include "ui/picture_button.h"
#include "ui/png_image.h"

namespace {

namespace L = LoginControl;
namespace R = RegisterControl;
namespace M = MainControl;

HWND Shown(ClientProcess& client, const char* className) {
  HWND window = client.WaitForWindow(className);
  WaitUntil([&] { return window && IsWindowVisible(window); });
  return window;
}

std::string Name(ClientProcess& client, HWND control) {
  if (!control) return "(nothing)";
  return "id " + std::to_string(GetDlgCtrlID(control)) + " \"" + client.Text(control) + "\"";
}

// Presses the key once for each control of the order and checks that the
// focus lands on each in turn.
void Walk(ClientProcess& client, HWND window, const std::vector<int>& order, const char* key) {
  for (size_t step = 0; step < order.size(); ++step) {
    HWND expected = client.Control(window, order[step]);
    ASSERT_NE(expected, nullptr) << "control " << order[step];
    ASSERT_TRUE(client.Key(key));
    ASSERT_TRUE(client.WaitForFocus(expected, 10))
        << key << " number " << step + 1 << ": wanted id " << order[step] << ", the focus is on "
        << Name(client, client.Focus(window));
  }
}

std::vector<int> Reversed(std::vector<int> order) { return {order.rbegin(), order.rend()}; }

TEST(Keyboard, TabWalksLoginWindowInLayoutOrderAndShiftTabWalksBack) {
  Session s("tab-login", NextTestAddress());
  HWND login = Shown(s.client, kLoginWindowClass);
  ASSERT_TRUE(s.client.WaitForFocus(s.client.Control(login, L::编辑框1)));
  ASSERT_TRUE(s.client.PointInto(login));
  // Round the window and back to the first field; then the other way.
  Walk(s.client, login, {L::编辑框2, L::登录按钮, L::图形按钮2, L::图形按钮1, L::编辑框1}, "Tab");
  Walk(s.client, login, {L::图形按钮1, L::图形按钮2, L::登录按钮, L::编辑框2, L::编辑框1}, "shift+Tab");
  // Tab types nothing into the fields, and no button was pressed on the way.
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框1)), "");
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框2)), "");
  EXPECT_TRUE(IsWindowVisible(login));
  EXPECT_EQ(s.client.FindWindowOfClass(kRegisterWindowClass), nullptr);
  // The space bar on the close button, reached backwards, closes the window
  // from inside the button's own key handling; the program runs on.
  Walk(s.client, login, {L::图形按钮1}, "shift+Tab");
  ASSERT_TRUE(s.client.Key("space"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.FindWindowOfClass(kLoginWindowClass) == nullptr; }));
  EXPECT_TRUE(s.client.Running());
}

TEST(Keyboard, AKeyboardUserFillsRegisterWindowFieldByField) {
  Session s("tab-register", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = Shown(s.client, kLoginWindowClass);
  SendToClient(s.client.Control(login, L::图形按钮2), BM_CLICK, 0, 0, "a click");
  HWND reg = Shown(s.client, kRegisterWindowClass);
  ASSERT_TRUE(s.client.ClickControl(s.client.Control(reg, R::编辑框_注册账号)));
  ASSERT_TRUE(s.client.XRun("type --delay 30 'carol'"));
  ASSERT_TRUE(s.client.Key("Tab"));
  ASSERT_TRUE(s.client.WaitForFocus(s.client.Control(reg, R::编辑框_注册密码)));
  ASSERT_TRUE(s.client.XRun("type --delay 30 'newpw9'"));
  ASSERT_TRUE(s.client.Key("Tab"));
  ASSERT_TRUE(s.client.WaitForFocus(s.client.Control(reg, R::编辑框_注册邮箱)));
  ASSERT_TRUE(s.client.XRun("type --delay 30 'c@qq.com'"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(s.client.Control(reg, R::编辑框_注册邮箱)) == "c@qq.com"; }));
  EXPECT_EQ(s.client.Text(s.client.Control(reg, R::编辑框_注册账号)), "carol");
  EXPECT_EQ(s.client.Text(s.client.Control(reg, R::编辑框_注册密码)), "newpw9");
  // On through the buttons, round to the first field, and back.
  Walk(s.client, reg, {R::图形按钮_注册, R::图形按钮_已有账号, R::图形按钮1, R::编辑框_注册账号}, "Tab");
  Walk(s.client, reg,
       {R::图形按钮1, R::图形按钮_已有账号, R::图形按钮_注册, R::编辑框_注册邮箱, R::编辑框_注册密码,
        R::编辑框_注册账号},
       "shift+Tab");
  // The space bar presses the button Tab reached: the registration request.
  Walk(s.client, reg, {R::图形按钮1, R::图形按钮_已有账号, R::图形按钮_注册}, "shift+Tab");
  ASSERT_TRUE(s.client.Key("space"));
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::string& pack : s.server.Packs()) {
      if (pack.rfind("{\"code\":\"1\"", 0) == 0) return true;
    }
    return false;
  }));
  EXPECT_EQ(s.server.Packs().back(),
            "{\"code\":\"1\",\"username\":\"carol\",\"password\":\"newpw9\",\"md5\":\"8a471654cb79918407374852b2fc091e\","
            "\"qqmail\":\"c@qq.com\"}");
}

TEST(Keyboard, TabWalksMainWindowInLayoutOrderPastTheDisabledCheckBox) {
  Session s("tab-main", NextTestAddress());
  HWND main = s.LoggedIn();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(s.client.ClickControl(s.client.Control(main, M::列表框_输出)));
  // The layout's order from the title bar down; 选择框1 cannot be changed by
  // the user and is passed over.
  const std::vector<int> order = {
      M::图形按钮3, M::图形按钮2,        M::图形按钮1,       M::超级列表框1,           M::组合框2,
      M::选择框3,   M::选择框4,          M::编辑框2,         M::按钮_取手机号,         M::编辑框7,
      M::按钮_指定取手机号, M::列表框1,  M::编辑框1,         M::选择框2,               M::按钮_清空手机号,
      M::按钮_使用此手机号操作, M::组合框1, M::按钮_更新项目, M::列表框_输出,
  };
  Walk(s.client, main, order, "Tab");
  std::vector<int> back = Reversed(order);
  back.erase(back.begin());       // from 列表框_输出 the first step back is 按钮_更新项目
  back.push_back(M::列表框_输出);  // and round past 图形按钮3
  Walk(s.client, main, back, "shift+Tab");
  // Tab leaves the several-line 编辑框1 without typing into it.
  EXPECT_EQ(s.client.Text(s.client.Control(main, M::编辑框1)), "");
  EXPECT_TRUE(IsWindowVisible(main));
}

// The pixels of a face, with the focus frame drawn on it when asked, as the
// button draws it.
std::vector<unsigned> Face(Picture picture, bool focusFrame) {
  Image face = LoadPicture(picture);
  Image canvas = Image::Create(face.Width(), face.Height());
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, canvas.Bitmap());
  DrawImage(memory, face, 0, 0);
  if (focusFrame) {
    RECT cue = {kFocusCueInset, kFocusCueInset, face.Width() - kFocusCueInset, face.Height() - kFocusCueInset};
    DrawFocusRect(memory, &cue);
  }
  GdiFlush();
  SelectObject(memory, old);
  DeleteDC(memory);
  std::vector<unsigned> pixels(canvas.Pixels(), canvas.Pixels() + face.Width() * face.Height());
  for (unsigned& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

TEST(Keyboard, APictureButtonShowsItsFocusFrameOnceTheKeyboardIsUsed) {
  Session s("focus-cue", NextTestAddress());
  HWND login = Shown(s.client, kLoginWindowClass);
  HWND button = s.client.Control(login, L::图形按钮2);
  const std::vector<unsigned> plain = Face(Picture::SignUpButtonNormal, false);
  const std::vector<unsigned> framed = Face(Picture::SignUpButtonNormal, true);
  ASSERT_NE(plain, framed);
  // Focused by the mouse: pressed, then released away from it (no click),
  // over the window's background: without a window manager the keys go to
  // the window under the pointer.
  RECT r;
  GetWindowRect(button, &r);
  RECT w;
  GetWindowRect(login, &w);
  std::string away = std::to_string(w.left + 20) + " " + std::to_string(w.top + 150);
  ASSERT_TRUE(s.client.XRun("mousemove " + std::to_string((r.left + r.right) / 2) + " " +
                            std::to_string((r.top + r.bottom) / 2)));
  ASSERT_TRUE(s.client.XRun("sleep 0.2"));
  ASSERT_TRUE(s.client.XRun("mousedown 1"));
  ASSERT_TRUE(s.client.WaitForFocus(button));
  ASSERT_TRUE(s.client.XRun("mousemove " + away));
  ASSERT_TRUE(s.client.XRun("mouseup 1"));
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == plain; }, 10)) << "a frame before any key";
  // Tab away and back: now the frame shows, and goes with the focus.
  Walk(s.client, login, {L::图形按钮1}, "Tab");
  Walk(s.client, login, {L::图形按钮2}, "shift+Tab");
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == framed; }, 10)) << "no frame after Tab";
  s.client.Screenshot("login-button-focus-frame");
  Walk(s.client, login, {L::图形按钮1}, "Tab");
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == plain; }, 10)) << "the frame stayed";
  EXPECT_EQ(s.client.FindWindowOfClass(kRegisterWindowClass), nullptr);
}

}  // namespace
