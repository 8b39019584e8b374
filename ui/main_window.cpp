// MainWindow's window procedure only routes: notifications of the controls
// go through the reaction table below, colours come from the control table,
// and the window's own events (creation, the network wake-up, a press on the
// background, destruction) each have one short reaction.
#include "ui/main_window.h"

#include <commctrl.h>

#include <memory>
#include <string>

#include "net/connection.h"
#include "net/pack_client.h"
#include "net/reconnection.h"
#include "shell/activity_log.h"
#include "shell/program_state.h"
#include "shell/startup.h"
#include "ui/control_ids.h"
#include "ui/keyboard.h"
#include "ui/login_window.h"
#include "ui/login_settings.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"
#include "ui/number_area.h"
#include "ui/png_image.h"
#include "ui/project_area.h"
#include "ui/window_table.h"

namespace {

using namespace MainControl;

// Lives from WM_CREATE to WM_NCDESTROY.
std::unique_ptr<MainWindowState> g_main;

// ---- reactions of the title bar, the SMS list and the log

void On图形按钮1Clicked(const ControlEvent& event) { DestroyWindow(event.window); }

void On图形按钮3Clicked(const ControlEvent& event) {
  ShowWindow(event.window, SW_SHOW);
  ShowWindow(event.window, SW_MINIMIZE);
}

void On超级列表框1RightClicked(const ControlEvent& event) {
  if (g_main) g_main->smsExtras.CopyTextAtRightPress(event.window);
}

void On超级列表框1DoubleClicked(const ControlEvent&) {
  if (g_main) g_main->smsExtras.CopyCodeAtPointer();
}

void On超级列表框1ItemTextWanted(const ControlEvent& event) {
  if (g_main) g_main->sms.FillItemText(*reinterpret_cast<NMLVDISPINFOA*>(event.details));
}

void On列表框_输出Char(WPARAM character) {
  if (character == 'C' || character == 'c') ClearActivityLog();
}

// clang-format off
constexpr Reaction kMainReactions[] = {
    //  control                 notification            reaction
    {图形按钮1,                 Clicked,                On图形按钮1Clicked},
    {图形按钮3,                 Clicked,                On图形按钮3Clicked},
    {超级列表框1,               RightClicked,           On超级列表框1RightClicked},
    {超级列表框1,               DoubleClicked,          On超级列表框1DoubleClicked},
    {超级列表框1,               ItemTextWanted,         On超级列表框1ItemTextWanted},
    {选择框3,                   Clicked,                On选择框3Clicked},
    {选择框4,                   Clicked,                On选择框4Clicked},
    {按钮_取手机号,             Clicked,                On按钮_取手机号Clicked},
    {按钮_指定取手机号,         Clicked,                On按钮_指定取手机号Clicked},
    {列表框1,                   SelectionChanged,       On列表框1SelectionChanged},
    {按钮_清空手机号,           Clicked,                On按钮_清空手机号Clicked},
    {按钮_使用此手机号操作,     Clicked,                On按钮_使用此手机号操作Clicked},
    {组合框1,                   ListAboutToDropDown,    On组合框1ListAboutToDropDown},
    {组合框1,                   ItemPicked,             On组合框1ItemPicked},
    {组合框1,                   ComboSelectionChanged,  On组合框1SelectionChanged},
    {按钮_更新项目,             Clicked,                On按钮_更新项目Clicked},
};
// clang-format on

std::string NoticeLine() {
  NoticeSettings notice = ReadNotice();
  return "充值请加官方客服QQ：" + notice.qq + "（备注：软件充值）" + "      " + "官网更新：" + notice.site;
}

// The rest of MainWindow: every control but the log, the SMS list's helpers
// and the notice. Made once, at the first of the completion timer and the
// first network wake-up (the only way in to the other controls before the
// user sees the window).
//
// LoginWindow paints first. The wake-up is usually the first message of the
// loop (a loopback connect, or its refusal, is back before the start-up
// sequence ends), and posted messages come before paint messages: without
// the paint here the user would look at an unpainted LoginWindow while these
// controls are made.
void CompleteMainWindow(HWND window) {
  if (!g_main || g_main->complete) return;
  g_main->complete = true;
  KillTimer(window, kCompletionTimerId);
  if (HWND login = LoginWindowHandle()) RedrawWindow(login, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  CompleteControls(window, MainWindowControls(), g_main->resources);
  HWND sms = FindControl(window, 超级列表框1);
  g_main->sms.Attach(sms);
  g_main->smsExtras.Attach(sms, g_main->sms);
  SetWindowTextA(FindControl(window, 透明标签4), NoticeLine().c_str());
  HideFocusCues(window);
}

void OnCreated(HWND window) {
  g_main = std::make_unique<MainWindowState>();
  g_main->window = window;
  // MainWindow stays hidden until a login succeeds, and its controls cost
  // more time than the rest of the start: only the log, which the start-up
  // sequence writes to, is made before LoginWindow is shown. The others
  // follow once LoginWindow has painted (a timer's message comes after the
  // paint messages).
  const ControlSpec* logRow = FindRow(MainWindowControls(), 列表框_输出);
  CreateControls(window, std::span<const ControlSpec>(logRow, 1), g_main->resources);
  HWND log = FindControl(window, 列表框_输出);
  TheMainWindowView().SetLog(log);
  SetActivityLogListBox(log);
  // The focus cues are hidden once every control is there (the window is
  // not seen before).
  SetNetworkEventWindow(window);
  RunStartUpSequence(window);
  if (IsWindow(window)) SetTimer(window, kCompletionTimerId, USER_TIMER_MINIMUM, nullptr);
}

// A wake-up or the resume timer: one slice of the drain, its changes shown,
// then the next slice arranged (what the changes leave to paint counts).
void OnNetworkWake(HWND window) {
  CompleteMainWindow(window);
  if (!g_main || g_main->window != window) return;
  MainWindowView& view = TheMainWindowView();
  view.BeginDrain();
  view.EndDrain(DrainNetworkEvents(view) > 0);
  ResumeNetworkDrainWhenIdle();
}

void OnDestroying(HWND window) {
  KillTimer(window, kClock1TimerId);
  if (g_client) g_client->Destroy();
  StopNetworkEvents();
  SetActivityLogListBox(nullptr);
  TheMainWindowView().SetLog(nullptr);
}

void DragWindow(HWND window) {
  ReleaseCapture();
  SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto answer = AnswerFromTables(kMainReactions, MainWindowControls(), g_main ? &g_main->resources : nullptr,
                                     window, message, wParam, lParam)) {
    return *answer;
  }
  switch (message) {
    case WM_CREATE:
      ProgramWindowOpened();
      OnCreated(window);
      return 0;
    case kNetworkWakeMessage:
      OnNetworkWake(window);
      return 0;
    case WM_TIMER:
      if (wParam == kClock1TimerId) ReconnectionTick();
      if (wParam == kCompletionTimerId) CompleteMainWindow(window);
      if (wParam == kNetworkResumeTimerId) OnNetworkWake(window);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && g_main) g_main->smsExtras.WindowActivated();
      break;
    case WM_LBUTTONDOWN:
      DragWindow(window);
      return 0;
    case WM_DESTROY:
      OnDestroying(window);
      return 0;
    case WM_NCDESTROY:
      g_main.reset();
      ProgramWindowClosed();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

MainWindowState* MainState() { return g_main.get(); }

HWND LoadMainWindow(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = ProgramIcon(false);
  windowClass.hIconSm = ProgramIcon(true);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kMainWindowClass;
  RegisterClassExA(&windowClass);
  int left = (GetSystemMetrics(SM_CXSCREEN) - kMainWindowWidth) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - kMainWindowHeight) / 2;
  // Borderless: WS_POPUP, with a system menu and minimise box so the taskbar
  // button can minimise and restore it. No maximise, no resizing.
  return CreateWindowExA(WS_EX_APPWINDOW, kMainWindowClass, "墨隼验证码平台",
                         WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top, kMainWindowWidth,
                         kMainWindowHeight, nullptr, nullptr, instance, nullptr);
}

HWND MainWindowHandle() { return g_main ? g_main->window : nullptr; }

ReplyView& MainView() { return TheMainWindowView(); }

bool MainWindowTranslateKey(const MSG& message) {
  HWND main = MainWindowHandle();
  if (!main) return false;
  // The characters typed into the log are taken here, before the list box
  // sees them: a subclass would cost every message the log is sent (each
  // line is several) a look-up of the subclass by window property.
  if (message.message == WM_CHAR && message.hwnd == FindControl(main, 列表框_输出)) {
    On列表框_输出Char(message.wParam);
    return true;
  }
  if (TranslateTabKey(message, main, MainWindowControls())) return true;
  if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE) return false;
  if (GetAncestor(message.hwnd, GA_ROOT) != main) return false;
  // An open drop-down list uses Esc itself, to close.
  for (int id : {组合框1, 组合框2}) {
    if (message.hwnd == FindControl(main, id) && SendMessageA(message.hwnd, CB_GETDROPPEDSTATE, 0, 0)) return false;
  }
  DestroyWindow(main);
  return true;
}
