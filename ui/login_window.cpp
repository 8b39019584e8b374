// LoginWindow and RegisterWindow, each made from its table of controls. All
// controls but LoginWindow's 编辑框1 are children of 图片框1, which forwards
// their notifications here and drags the window when pressed.
#include "ui/login_window.h"

#include <string>

#include "protocol/requests.h"
#include "shell/program_state.h"
#include "ui/control_ids.h"
#include "ui/login_settings.h"
#include "ui/centred_edit.h"
#include "ui/picture_button.h"
#include "ui/window_table.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

namespace L = LoginControl;
namespace R = RegisterControl;

// Controls of LoginWindow; places relative to 图片框1 unless marked.
constexpr ControlSpec kLoginControls[] = {
    //  id           kind                x    y    w    h   text  pictures
    {L::图片框1, Kind::PictureBox, 1, 1, 398, 298, "", {Picture::LoginBackground}},
    {L::编辑框1, Kind::Edit, 134, 112, 180, 32, "", {}},  // on the window
    {L::编辑框2, Kind::Password, 133, 162, 180, 32, "", {}, L::图片框1},
    {L::登录按钮, Kind::PictureButton, 79, 220, 103, 42, "", kLoginButtonFaces, L::图片框1},
    {L::图形按钮2, Kind::PictureButton, 218, 220, 103, 42, "", kSignUpButtonFaces, L::图片框1},
    {L::图形按钮1, Kind::PictureButton, 363, 0, 35, 35, "", kDialogCloseFaces, L::图片框1},
};

// Controls of RegisterWindow; all but 图片框1 are its children.
constexpr ControlSpec kRegisterControls[] = {
    {R::图片框1, Kind::PictureBox, 1, 1, 398, 298, "", {Picture::RegisterBackground}},
    {R::编辑框_注册账号, Kind::Edit, 133, 82, 180, 32, "", {}, R::图片框1},
    {R::编辑框_注册密码, Kind::Edit, 133, 136, 180, 32, "", {}, R::图片框1},
    {R::编辑框_注册邮箱, Kind::Edit, 133, 194, 180, 32, "", {}, R::图片框1},
    {R::图形按钮_注册, Kind::PictureButton, 79, 248, 103, 42, "", kRegisterButtonFaces, R::图片框1},
    {R::图形按钮_已有账号, Kind::PictureButton, 193, 249, 127, 40, "", kHaveAccountButtonFaces, R::图片框1},
    {R::图形按钮1, Kind::PictureButton, 363, 0, 35, 35, "", kDialogCloseFaces, R::图片框1},
};

// LoginWindow's tab order, which Enter follows.
constexpr int kLoginFieldOrder[] = {L::编辑框1, L::编辑框2, L::登录按钮, L::图形按钮2, L::图形按钮1};

HWND g_login = nullptr;
HWND g_register = nullptr;
HWND g_owner = nullptr;
HFONT g_fieldFont = nullptr;
HBRUSH g_white = nullptr;

HFONT FieldFont() {
  if (!g_fieldFont) {
    g_fieldFont = CreateFontA(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "微软雅黑");
  }
  return g_fieldFont;
}

std::string TextOf(HWND window, int id) {
  HWND control = FindControl(window, id);
  int length = GetWindowTextLengthA(control);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  GetWindowTextA(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

HWND CreateBorderlessWindow(const char* className, WNDPROC procedure, HWND owner, DWORD exStyle) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  if (!GetClassInfoExA(instance, className, &windowClass)) {
    windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kProgramIcon));
    // The 1-pixel frame around 图片框1.
    windowClass.hbrBackground = CreateSolidBrush(kDialogFrameColour);
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);
  }
  int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  return CreateWindowExA(exStyle, className, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, left, top, kWidth,
                         kHeight, owner, nullptr, instance, nullptr);
}

// Like a dialog: on activation the focus returns to the control that last had
// it, at first the window's first field.
void OnActivate(HWND window, WPARAM state, HWND& remembered, int firstField) {
  if (LOWORD(state) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus && IsChild(window, focus)) remembered = focus;
    return;
  }
  if (!remembered || !IsWindow(remembered)) remembered = FindControl(window, firstField);
  SetFocus(remembered);
}

HWND g_loginFocus = nullptr;
HWND g_registerFocus = nullptr;

LRESULT WhiteField(HDC dc) {
  if (!g_white) g_white = CreateSolidBrush(RGB(255, 255, 255));
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  return reinterpret_cast<LRESULT>(g_white);
}

// ---- LoginWindow reactions

void OnLoginCreated(HWND window) {
  g_login = window;
  CreateControls(window, kLoginControls, FieldFont());
  HWND account = FindControl(window, L::编辑框1);
  CentreEditText(account);
  CentreEditText(FindControl(window, L::编辑框2));
  // A layered field whose white pixels let the background show through; the
  // alpha value has no effect without LWA_ALPHA.
  SetWindowLongA(account, GWL_EXSTYLE, GetWindowLongA(account, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(account, RGB(255, 255, 255), 200, LWA_COLORKEY);
  LoginSettings stored = ReadLoginSettings();
  SetWindowTextA(account, stored.username.c_str());
  SetWindowTextA(FindControl(window, L::编辑框2), stored.password.c_str());
}

void On登录按钮Clicked() {
  std::string account = TextOf(g_login, L::编辑框1);
  std::string password = TextOf(g_login, L::编辑框2);
  RequestLogin(account, password);
  WriteLoginSettings(account, password);
}

void OnLogin图形按钮2Clicked() {
  ShowWindow(g_login, SW_HIDE);
  LoadRegisterWindow(g_owner);
}

void OnLoginCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case L::登录按钮:
      On登录按钮Clicked();
      break;
    case L::图形按钮2:
      OnLogin图形按钮2Clicked();
      break;
    case L::图形按钮1:
      DestroyWindow(g_login);
      break;
  }
}

LRESULT CALLBACK LoginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      ProgramWindowOpened();
      OnLoginCreated(window);
      return 0;
    case WM_COMMAND:
      OnLoginCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLOREDIT:
      return WhiteField(reinterpret_cast<HDC>(wParam));
    case WM_ACTIVATE:
      OnActivate(window, wParam, g_loginFocus, L::编辑框1);
      return 0;
    case WM_NCDESTROY:
      g_login = nullptr;
      ProgramWindowClosed();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- RegisterWindow reactions

void On图形按钮_注册Clicked() {
  std::string account = TextOf(g_register, R::编辑框_注册账号);
  std::string password = TextOf(g_register, R::编辑框_注册密码);
  RequestRegistration(account, password, TextOf(g_register, R::编辑框_注册邮箱));
  WriteLoginSettings(account, password);
}

void On图形按钮_已有账号Clicked() {
  if (g_login) ShowWindow(g_login, SW_SHOW);
  DestroyWindow(g_register);
}

void OnRegisterCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case R::图形按钮_注册:
      On图形按钮_注册Clicked();
      break;
    case R::图形按钮_已有账号:
      On图形按钮_已有账号Clicked();
      break;
    case R::图形按钮1:
      DestroyWindow(g_register);
      break;
  }
}

// Whatever destroys RegisterWindow brings LoginWindow back.
void OnRegisterDestroying() {
  if (g_login) ShowWindow(g_login, SW_SHOW);
}

LRESULT CALLBACK RegisterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      ProgramWindowOpened();
      g_register = window;
      CreateControls(window, kRegisterControls, FieldFont());
      for (int id : {R::编辑框_注册账号, R::编辑框_注册密码, R::编辑框_注册邮箱}) CentreEditText(FindControl(window, id));
      return 0;
    case WM_COMMAND:
      OnRegisterCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLOREDIT:
      return WhiteField(reinterpret_cast<HDC>(wParam));
    case WM_ACTIVATE:
      OnActivate(window, wParam, g_registerFocus, R::编辑框_注册账号);
      return 0;
    case WM_DESTROY:
      g_registerFocus = nullptr;
      OnRegisterDestroying();
      return 0;
    case WM_NCDESTROY:
      if (g_register == window) g_register = nullptr;
      ProgramWindowClosed();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void FocusNextField(HWND focused) {
  int count = static_cast<int>(std::size(kLoginFieldOrder));
  int id = GetDlgCtrlID(focused);
  for (int i = 0; i < count; ++i) {
    if (kLoginFieldOrder[i] == id) {
      SetFocus(FindControl(g_login, kLoginFieldOrder[(i + 1) % count]));
      return;
    }
  }
  SetFocus(FindControl(g_login, kLoginFieldOrder[0]));
}

}  // namespace

HWND LoadLoginWindow(HWND owner) {
  g_owner = owner;
  return CreateBorderlessWindow(kLoginWindowClass, LoginWindowProc, owner, 0);
}

HWND LoginWindowHandle() { return g_login; }

HWND LoadRegisterWindow(HWND owner) {
  // An owned window gets a taskbar button only with WS_EX_APPWINDOW.
  return CreateBorderlessWindow(kRegisterWindowClass, RegisterWindowProc, owner, WS_EX_APPWINDOW);
}

HWND RegisterWindowHandle() { return g_register; }

bool LoginWindowTranslateKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || !g_login || GetAncestor(message.hwnd, GA_ROOT) != g_login) return false;
  if (message.wParam == VK_ESCAPE) {
    DestroyWindow(g_login);
    return true;
  }
  if (message.wParam == VK_RETURN) {
    FocusNextField(message.hwnd);
    return true;
  }
  return false;
}
