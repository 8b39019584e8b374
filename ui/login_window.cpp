// LoginWindow, made from its table of controls. All controls but 编辑框1 are
// children of 图片框1, which forwards their notifications here and drags the
// window when pressed.
#include "ui/login_window.h"

#include <memory>
#include <string>

#include "protocol/requests.h"
#include "shell/program_state.h"
#include "ui/centred_edit.h"
#include "ui/control_ids.h"
#include "ui/dialog_window.h"
#include "ui/keyboard.h"
#include "ui/login_settings.h"
#include "ui/main_window_state.h"
#include "ui/register_window.h"
#include "ui/status_line.h"
#include "ui/window_table.h"

namespace {

using namespace LoginControl;

// clang-format off
// Controls of LoginWindow; places relative to 图片框1 unless on the window.
constexpr ControlSpec kLoginControls[] = {
    //      id         kind                  x    y    w    h
    Control(图片框1,   Kind::PictureBox,      1,   1, 398, 298).Shows(Picture::LoginBackground),
    Control(编辑框1,   Kind::Edit,          134, 112, 180,  32).Font(ControlFont::YaHei14)  // on the window
        .TextColour(kFieldText).BackColour(kFieldBack),
    Control(编辑框2,   Kind::Password,      133, 162, 180,  32).Under(图片框1).Font(ControlFont::YaHei14)
        .TextColour(kFieldText).BackColour(kFieldBack),
    Control(登录按钮,  Kind::PictureButton,  79, 220, 103,  42).Under(图片框1).Faces(kLoginButtonFaces),
    Control(图形按钮2, Kind::PictureButton, 218, 220, 103,  42).Under(图片框1).Faces(kSignUpButtonFaces),
    Control(图形按钮1, Kind::PictureButton, 363,   0,  35,  35).Under(图片框1).Faces(kDialogCloseFaces),
};
// clang-format on

// The status line, between 编辑框2 and the buttons, nearly as wide as the
// window: "无法连接服务器 ADDRESS:5555，每 5 秒重试" fits whole.
constexpr RECT kStatusPlace = {16, 199, 382, 218};

struct LoginWindowState {
  HWND window = nullptr;
  HWND owner = nullptr;
  HWND focus = nullptr;  // the control to give the focus back to
  ControlResources resources;
};

// Lives from WM_CREATE to WM_NCDESTROY.
std::unique_ptr<LoginWindowState> g_login;

HWND Window() { return g_login ? g_login->window : nullptr; }

// ---- reactions

void On登录按钮Clicked(const ControlEvent&) {
  std::string account = FieldText(Window(), 编辑框1);
  std::string password = FieldText(Window(), 编辑框2);
  RequestLogin(account, password);
  WriteLoginSettings(account, password);
  if (g_connected != 1) {
    MainWindowState* main = MainWindowStateOf(g_login->owner);
    ShowLoginNotConnected(main && main->timerPeriod > 0);
  }
}

void On图形按钮2Clicked(const ControlEvent&) {
  ShowWindow(Window(), SW_HIDE);
  LoadRegisterWindow(g_login->owner);
}

void On图形按钮1Clicked(const ControlEvent&) { DestroyWindow(Window()); }

// clang-format off
constexpr Reaction kLoginReactions[] = {
    //  control    notification  reaction
    {登录按钮,     Clicked,      On登录按钮Clicked},
    {图形按钮2,    Clicked,      On图形按钮2Clicked},
    {图形按钮1,    Clicked,      On图形按钮1Clicked},
};
// clang-format on

void OnCreated(HWND window, HWND owner) {
  g_login = std::make_unique<LoginWindowState>();
  g_login->window = window;
  g_login->owner = owner;
  CreateControls(window, kLoginControls, g_login->resources);
  CreateStatusLine(FindControl(window, 图片框1), 状态行, kStatusPlace, g_login->resources.FontFor(ControlFont::YaHei14));
  HWND account = FindControl(window, 编辑框1);
  CentreEditText(account);
  CentreEditText(FindControl(window, 编辑框2));
  // A layered field whose white pixels let the background show through; the
  // alpha value has no effect without LWA_ALPHA.
  SetWindowLongA(account, GWL_EXSTYLE, GetWindowLongA(account, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(account, RGB(255, 255, 255), 200, LWA_COLORKEY);
  LoginSettings stored = ReadLoginSettings();
  SetWindowTextA(account, stored.username.c_str());
  SetWindowTextA(FindControl(window, 编辑框2), stored.password.c_str());
  HideFocusCues(window);
}

LRESULT CALLBACK LoginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto answer = AnswerFromTables(kLoginReactions, kLoginControls, g_login ? &g_login->resources : nullptr, window,
                                     message, wParam, lParam)) {
    return *answer;
  }
  switch (message) {
    case WM_CREATE:
      ProgramWindowOpened();
      OnCreated(window, reinterpret_cast<HWND>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
      return 0;
    case WM_ACTIVATE:
      if (g_login) RestoreFocusOnActivate(window, wParam, g_login->focus, 编辑框1);
      return 0;
    case WM_NCDESTROY:
      g_login.reset();
      ProgramWindowClosed();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND LoadLoginWindow(HWND owner) { return CreateDialogWindow(kLoginWindowClass, LoginWindowProc, owner, 0, owner); }

HWND LoginWindowHandle() { return Window(); }

bool LoginWindowTranslateKey(const MSG& message) {
  HWND login = Window();
  if (message.message != WM_KEYDOWN || !login || GetAncestor(message.hwnd, GA_ROOT) != login) return false;
  if (message.wParam == VK_ESCAPE) {
    DestroyWindow(login);
    return true;
  }
  // Enter moves on as Tab does, in table order.
  if (message.wParam == VK_RETURN) {
    FocusByKeyboard(NextInTabOrder(login, kLoginControls, message.hwnd, false));
    return true;
  }
  return TranslateTabKey(message, login, kLoginControls);
}
