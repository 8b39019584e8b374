// RegisterWindow, made from its table of controls: all but 图片框1 are its
// children, and 图片框1 forwards their notifications here.
#include "ui/register_window.h"

#include <memory>
#include <string>

#include "protocol/requests.h"
#include "shell/program_state.h"
#include "ui/centred_edit.h"
#include "ui/control_ids.h"
#include "ui/dialog_window.h"
#include "ui/keyboard.h"
#include "ui/login_settings.h"
#include "ui/login_window.h"
#include "ui/status_line.h"
#include "ui/window_table.h"

namespace {

using namespace RegisterControl;

// clang-format off
// Controls of RegisterWindow; places relative to 图片框1.
constexpr ControlSpec kRegisterControls[] = {
    //      id                 kind                  x    y    w    h
    Control(图片框1,           Kind::PictureBox,      1,   1, 398, 298).Shows(Picture::RegisterBackground),
    Control(编辑框_注册账号,   Kind::Edit,          133,  82, 180,  32).Under(图片框1).Font(ControlFont::YaHei14)
        .TextColour(kFieldText).BackColour(kFieldBack),
    Control(编辑框_注册密码,   Kind::Edit,          133, 136, 180,  32).Under(图片框1).Font(ControlFont::YaHei14)
        .TextColour(kFieldText).BackColour(kFieldBack),
    Control(编辑框_注册邮箱,   Kind::Edit,          133, 194, 180,  32).Under(图片框1).Font(ControlFont::YaHei14)
        .TextColour(kFieldText).BackColour(kFieldBack),
    Control(图形按钮_注册,     Kind::PictureButton,  79, 248, 103,  42).Under(图片框1).Faces(kRegisterButtonFaces),
    Control(图形按钮_已有账号, Kind::PictureButton, 193, 249, 127,  40).Under(图片框1).Faces(kHaveAccountButtonFaces),
    Control(图形按钮1,         Kind::PictureButton, 363,   0,  35,  35).Under(图片框1).Faces(kDialogCloseFaces),
};
// clang-format on

// The status line, between 编辑框_注册邮箱 and the buttons, nearly as wide
// as the window, as LoginWindow's.
constexpr RECT kStatusPlace = {16, 229, 382, 248};

struct RegisterWindowState {
  HWND window = nullptr;
  HWND focus = nullptr;  // the control to give the focus back to
  ControlResources resources;
};

// Lives from WM_CREATE to WM_NCDESTROY.
std::unique_ptr<RegisterWindowState> g_register;

HWND Window() { return g_register ? g_register->window : nullptr; }

// ---- reactions

void On图形按钮_注册Clicked(const ControlEvent&) {
  std::string account = FieldText(Window(), 编辑框_注册账号);
  std::string password = FieldText(Window(), 编辑框_注册密码);
  RequestRegistration(account, password, FieldText(Window(), 编辑框_注册邮箱));
  WriteLoginSettings(account, password);
}

void On图形按钮_已有账号Clicked(const ControlEvent&) {
  if (HWND login = LoginWindowHandle()) ShowWindow(login, SW_SHOW);
  DestroyWindow(Window());
}

void On图形按钮1Clicked(const ControlEvent&) { DestroyWindow(Window()); }

// clang-format off
constexpr Reaction kRegisterReactions[] = {
    //  control          notification  reaction
    {图形按钮_注册,      Clicked,      On图形按钮_注册Clicked},
    {图形按钮_已有账号,  Clicked,      On图形按钮_已有账号Clicked},
    {图形按钮1,          Clicked,      On图形按钮1Clicked},
};
// clang-format on

void OnCreated(HWND window) {
  g_register = std::make_unique<RegisterWindowState>();
  g_register->window = window;
  CreateControls(window, kRegisterControls, g_register->resources);
  CreateStatusLine(FindControl(window, 图片框1), 状态行, kStatusPlace,
                   g_register->resources.FontFor(ControlFont::YaHei14));
  for (int id : {编辑框_注册账号, 编辑框_注册密码, 编辑框_注册邮箱}) CentreEditText(FindControl(window, id));
  HideFocusCues(window);
}

// Whatever destroys RegisterWindow brings LoginWindow back.
void OnDestroying() {
  if (HWND login = LoginWindowHandle()) ShowWindow(login, SW_SHOW);
}

LRESULT CALLBACK RegisterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RegisterWindowState* state = g_register && g_register->window == window ? g_register.get() : nullptr;
  if (auto answer = AnswerFromTables(kRegisterReactions, kRegisterControls, state ? &state->resources : nullptr,
                                     window, message, wParam, lParam)) {
    return *answer;
  }
  switch (message) {
    case WM_CREATE:
      ProgramWindowOpened();
      OnCreated(window);
      return 0;
    case WM_ACTIVATE:
      if (state) RestoreFocusOnActivate(window, wParam, state->focus, 编辑框_注册账号);
      return 0;
    case WM_DESTROY:
      OnDestroying();
      return 0;
    case WM_NCDESTROY:
      if (state) g_register.reset();
      ProgramWindowClosed();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND LoadRegisterWindow(HWND owner) {
  // An owned window gets a taskbar button only with WS_EX_APPWINDOW.
  return CreateDialogWindow(kRegisterWindowClass, RegisterWindowProc, owner, WS_EX_APPWINDOW, nullptr);
}

HWND RegisterWindowHandle() { return Window(); }

bool RegisterWindowTranslateKey(const MSG& message) { return TranslateTabKey(message, Window(), kRegisterControls); }
