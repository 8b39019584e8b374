// The program's windows under its skin (30), as the user sees them: the
// login and registration windows, the main window with projects, numbers and
// received messages and its project list open, and an information box.
// Screenshots land in build/artifacts/skin30-*.png. The whole screen is
// captured, so this test runs alone.
#include <gtest/gtest.h>

#include "skinengine/skin_file.h"
#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/session.h"
#include "tests/windows/support/skin_gallery.h"
#include "ui/control_ids.h"

namespace {

namespace L = LoginControl;
namespace R = RegisterControl;
namespace M = MainControl;

// Skin number's window colour as the screen shows it (0x00RRGGBB).
std::uint32_t WindowColour(int number) {
  std::vector<unsigned char> bytes = SkinBytes(number);
  Skin skin;
  if (!ParseSkin(bytes.data(), bytes.size(), skin)) return 0xFF000000;  // no colour of the screen's
  return AsPixel(skin.Colour(SkinColour::Window));
}

// The pixel the screen shows at a point of the window's client area.
std::uint32_t ClientPixel(HWND window, int x, int y) {
  RECT frame;
  GetWindowRect(window, &frame);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  std::vector<unsigned> pixels = ScreenPixels(window);
  size_t at = static_cast<size_t>(origin.y - frame.top + y) * static_cast<size_t>(frame.right - frame.left) +
              static_cast<size_t>(origin.x - frame.left + x);
  return at < pixels.size() ? pixels[at] : 0xFF000000;
}

TEST(SkinScreenshots, TheProgramsWindowsUnderSkinThirty) {
  Session s("skinshots", NextTestAddress(), "[login]\r\nusername=alice\r\npassword=s3cret\r\n");
  ASSERT_TRUE(s.Connected());
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  EXPECT_TRUE(ShootWindow(s.client, login, "skin30-login-window"));

  SendToClient(s.client.Control(login, L::图形按钮2), BM_CLICK, 0, 0, "a click");
  HWND signup = s.client.WaitForWindow(kRegisterWindowClass);
  ASSERT_NE(signup, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(signup) != FALSE; }));
  EXPECT_TRUE(ShootWindow(s.client, signup, "skin30-register-window"));
  SendToClient(s.client.Control(signup, R::图形按钮_已有账号), BM_CLICK, 0, 0, "a click");

  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"15\",\"money\":\"128.50\",\"msg\":\"登陆成功\"}"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  ASSERT_TRUE(s.server.SendPack(
      "{\"code\":\"pall\",\"project\":\"7[-]淘宝注册[-]接收[*]8[-]京东登录[-]接收[*]9[-]短信群发[-]发送[*]\"}"));
  for (const char* number : {"13800138000", "13912345678", "15011112222"}) {
    ASSERT_TRUE(s.server.SendPack(std::string("{\"code\":\"tmpnumber\",\"number\":\"") + number + "\"}"));
  }
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"receive\",\"pid\":\"7\",\"number\":13800138000,\"msg\":\"【淘宝】验证码 482913\"}"));
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"receive\",\"pid\":\"8\",\"number\":13912345678,\"msg\":\"【京东】验证码 771204\"}"));
  HWND numbers = s.client.Control(main, M::列表框1);
  ASSERT_TRUE(WaitUntil([&] { return s.client.ListBoxItems(numbers).size() == 3; }));
  HWND projects = s.client.Control(main, M::组合框1);
  SendToClient(projects, CB_SHOWDROPDOWN, TRUE, 0, "CB_SHOWDROPDOWN");
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(projects, CB_GETDROPPEDSTATE, 0, 0, "CB_GETDROPPEDSTATE") != 0; }));
  EXPECT_TRUE(ShootWindow(s.client, main, "skin30-main-window"));
  SendToClient(projects, CB_SHOWDROPDOWN, FALSE, 0, "CB_SHOWDROPDOWN");

  ASSERT_TRUE(s.server.SendPack("{\"code\":\"tmpnumber\",\"number\":\"\"}"));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(s.client.MessageBoxText(box), "暂时无可用手机号！");
  // Skin 30 and no other: the box's face is its window colour, which its
  // neighbours do not share.
  ASSERT_NE(WindowColour(29), WindowColour(30));
  ASSERT_NE(WindowColour(31), WindowColour(30));
  EXPECT_TRUE(WaitUntil([&] { return ClientPixel(box, 3, 3) == WindowColour(30); }, 10))
      << std::hex << ClientPixel(box, 3, 3) << " where skin 30 has " << WindowColour(30);
  EXPECT_TRUE(ShootWindow(s.client, box, "skin30-information-box"));
  s.client.PressOk(box);
}

}  // namespace
