// LoginWindow, RegisterWindow and MainWindow with real keyboard and mouse
// input at the X level: typing the account, Enter and Esc, the buttons' faces.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"
#include "ui/png_image.h"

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

// The value of a key of the settings file's text, up to the end of its line.
std::string Value(const std::string& settings, const std::string& key) {
  size_t at = settings.find("\n" + key + "=");
  if (at == std::string::npos) return "\x01missing";
  at += key.size() + 2;
  return settings.substr(at, settings.find_first_of("\r\n", at) - at);
}

// The stored password as the current user reads it back: Base64 decoded,
// then unprotected. "\x01..." when either step fails.
std::string Unprotected(const std::string& stored) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(stored.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) {
    return "\x01not Base64";
  }
  std::string sealed(size, '\0');
  CryptStringToBinaryA(stored.c_str(), 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(sealed.data()), &size,
                       nullptr, nullptr);
  DATA_BLOB in{size, reinterpret_cast<BYTE*>(sealed.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return "\x01not unprotected";
  }
  std::string password(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return password;
}

bool TypeInto(ClientProcess& client, HWND field, const std::string& text) {
  return client.ClickControl(field) && client.XRun("type --delay 30 '" + text + "'") &&
         WaitUntil([&] { return client.Text(field) == text; });
}

TEST(LoginInput, TypedAccountIsSentAsItsDigestStoredAndShownAtTheNextRun) {
  Session s("typed-login", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = VisibleLogin(s.client);
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(login, L::编辑框1), "bob"));
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(login, L::编辑框2), "pass1"));
  SendToClient(s.client.Control(login, L::登录按钮), BM_CLICK, 0, 0, "BM_CLICK");
  ASSERT_TRUE(s.server.WaitForPacks(2));
  EXPECT_EQ(s.server.Packs().back(), "{\"code\":\"2\",\"username\":\"bob\",\"md5\":\"a722c63db8ec8625af6cf71cb8c2d939\"}");
  // The pack leaves before the account is written: wait for the write.
  std::string settings;
  EXPECT_TRUE(WaitUntil([&] {
    settings = Settings(s.client);
    return !Value(settings, "password").empty();
  })) << settings;
  EXPECT_EQ(Value(settings, "username"), "bob") << settings;
  std::string stored = Value(settings, "password");
  EXPECT_EQ(stored.find("pass1"), std::string::npos) << settings;
  EXPECT_EQ(Unprotected(stored), "pass1") << settings;
  // The next run of the same installation comes up with the stored account.
  ASSERT_TRUE(s.client.StartAgain());
  login = VisibleLogin(s.client);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框1)), "bob");
  EXPECT_EQ(s.client.Text(s.client.Control(login, L::编辑框2)), "pass1");
}

TEST(LoginInput, EnterInTheAccountFieldMovesTheFocusAndSendsNothing) {
  Session s("enter", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = VisibleLogin(s.client);
  ASSERT_TRUE(TypeInto(s.client, s.client.Control(login, L::编辑框1), "bob"));
  ASSERT_TRUE(s.client.Key("Return"));
  EXPECT_TRUE(s.client.WaitForFocus(s.client.Control(login, L::编辑框2)));
  // The login click after it is the first login request the server gets:
  // a pack that Enter had sent would have arrived before it.
  SendToClient(s.client.Control(login, L::登录按钮), BM_CLICK, 0, 0, "a click");
  const std::string clicked = "{\"code\":\"2\",\"username\":\"bob\",\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\"}";
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<std::string> packs = s.server.Packs();
    return !packs.empty() && packs.back() == clicked;
  }));
  std::vector<std::string> packs = s.server.Packs();
  packs.pop_back();
  for (const std::string& pack : packs) EXPECT_EQ(pack, "{\"code\":\"pall\"}");
}

TEST(LoginInput, TypingAtOnceGoesIntoTheAccountField) {
  Session s("first-focus", NextTestAddress());
  HWND login = VisibleLogin(s.client);
  HWND account = s.client.Control(login, L::编辑框1);
  ASSERT_TRUE(s.client.WaitForFocus(account));
  ASSERT_TRUE(s.client.PointInto(login));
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
  ASSERT_TRUE(s.server.WaitForPacks(2));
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
  HWND main = s.LoggedIn();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(s.client.ClickControl(s.client.Control(main, MainControl::列表框_输出)));
  ASSERT_TRUE(s.client.Key("Escape"));
  EXPECT_EQ(s.client.WaitForExit(), 0);
  EXPECT_TRUE(s.server.WaitForClientClose());
}

// The pixels of one of the program's pictures, as 0x00RRGGBB.
std::vector<unsigned> PicturePixels(Picture picture) {
  Image image = LoadPicture(picture);
  std::vector<unsigned> pixels;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) pixels.push_back(image.Pixel(x, y) & 0xFFFFFF);
  }
  return pixels;
}

TEST(LoginInput, ButtonFacesFollowThePointer) {
  Session s("faces", NextTestAddress());
  HWND login = VisibleLogin(s.client);
  HWND button = s.client.Control(login, L::登录按钮);
  const std::vector<unsigned> normal = PicturePixels(Picture::LoginButtonNormal);
  const std::vector<unsigned> hover = PicturePixels(Picture::LoginButtonHover);
  const std::vector<unsigned> pressed = PicturePixels(Picture::LoginButtonPressed);
  ASSERT_NE(normal, hover);
  ASSERT_NE(hover, pressed);
  RECT w;
  GetWindowRect(login, &w);
  const std::string background = std::to_string(w.left + 20) + " " + std::to_string(w.top + 150);
  ASSERT_TRUE(s.client.XRun("mousemove " + background));
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == normal; })) << "not the normal face at start";
  RECT r;
  GetWindowRect(button, &r);
  int x = (r.left + r.right) / 2;
  int y = (r.top + r.bottom) / 2;
  ASSERT_TRUE(s.client.XRun("mousemove " + std::to_string(x) + " " + std::to_string(y)));
  ASSERT_TRUE(s.client.XRun("mousemove_relative 1 1"));
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == hover; })) << "not the hover face";
  s.client.Screenshot("login-button-hover");
  ASSERT_TRUE(s.client.XRun("mousedown 1"));
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == pressed; })) << "not the pressed face";
  s.client.Screenshot("login-button-pressed");
  ASSERT_TRUE(s.client.XRun("mouseup 1"));
  // The release over the button is a click: the login request (empty account).
  // The run's project-list request, then the login.
  ASSERT_TRUE(s.server.WaitForConnection());
  EXPECT_TRUE(s.server.WaitForPacks(2));
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == hover; })) << "not the hover face after the click";
  // The pointer gone, the normal face again; the click gave the button the
  // focus, but without a key pressed it shows no focus frame.
  ASSERT_TRUE(s.client.XRun("mousemove " + background));
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(button) == normal; })) << "not the normal face after leaving";
}

}  // namespace
