// MainWindow's controls, its window procedure (which only routes) and one
// short reaction per event.
#include "ui/main_window.h"

#include <commctrl.h>

#include <string>

#include "net/connection.h"
#include "net/pack_client.h"
#include "net/reconnection.h"
#include "shell/activity_log.h"
#include "shell/program_state.h"
#include "shell/startup.h"
#include "ui/control_ids.h"
#include "ui/info_box.h"
#include "ui/login_window.h"
#include "ui/window_table.h"

namespace {

using namespace MainControl;

constexpr ControlSpec kMainControls[] = {
    //  id            kind               x    y    w    h   text
    {标签1, Kind::PictureBox, 0, 0, 832, 35, "", {Picture::MainTitle}},
    {图形按钮3, Kind::PictureButton, 724, 0, 35, 35, "", kMainMinimizeFaces},
    {图形按钮2, Kind::PictureButton, 759, 0, 35, 35, "", kMainMaximizeFaces},
    {图形按钮1, Kind::PictureButton, 794, 0, 35, 35, "", kMainCloseFaces},
    {列表框_输出, Kind::ListBox, 5, 510, 820, 120, "", {}, 0, WS_BORDER},
};

constexpr UINT_PTR k时钟1 = 1;

HWND g_mainWindow = nullptr;
int g_timerPeriod = 0;  // 时钟1; 0 = stopped
WNDPROC g_logListBoxProc = nullptr;

class MainWindowView final : public ReplyView {
 public:
  int NumberCount() override { return 0; }
  std::string NumberAt(int) override { return {}; }
  void ClearNumbers() override {}
  void AppendNumber(const std::string&) override {}
  void AppendSmsRow(const std::string&, const std::string&, const std::string&) override {}
  void RefillProjects(const std::vector<std::string>&) override {}
  void SetBalance(const std::string&) override {}
  void ShowMainWindow() override { ShowWindow(g_mainWindow, SW_SHOW); }
  void HideLoginWindow() override {
    if (HWND login = LoginWindowHandle()) ShowWindow(login, SW_HIDE);
  }
  void InformationBox(const std::string& text, bool ownedByLogin) override {
    ShowInformationBox(text, ownedByLogin ? LoginWindowHandle() : nullptr);
  }
  void AppendLog(const std::string& message) override { ::AppendLog(message); }
  void SetTimerPeriod(int milliseconds) override {
    // An equal period changes nothing: a running countdown is not restarted.
    if (milliseconds == g_timerPeriod) return;
    KillTimer(g_mainWindow, k时钟1);
    g_timerPeriod = milliseconds;
    if (milliseconds > 0) SetTimer(g_mainWindow, k时钟1, static_cast<UINT>(milliseconds), nullptr);
  }
};

MainWindowView g_view;

// ---- reactions

void On图形按钮1Clicked() { DestroyWindow(g_mainWindow); }

void On图形按钮3Clicked() {
  ShowWindow(g_mainWindow, SW_SHOW);
  ShowWindow(g_mainWindow, SW_MINIMIZE);
}

void On列表框_输出Char(WPARAM character) {
  if (character == 'C' || character == 'c') SendMessageA(FindControl(g_mainWindow, 列表框_输出), LB_RESETCONTENT, 0, 0);
}

// 列表框_输出 is subclassed for the characters typed into it.
LRESULT CALLBACK LogListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    On列表框_输出Char(wParam);
    return 0;
  }
  return CallWindowProcA(g_logListBoxProc, window, message, wParam, lParam);
}

void OnCreated(HWND window) {
  g_mainWindow = window;
  CreateControls(window, kMainControls, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  HWND log = FindControl(window, 列表框_输出);
  g_logListBoxProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LogListBoxProc)));
  SetActivityLogListBox(log);
  SetNetworkEventWindow(window);
  RunStartUpSequence(window);
}

void OnDestroying() {
  KillTimer(g_mainWindow, k时钟1);
  if (g_client) g_client->Destroy();
  StopNetworkEvents();
  SetActivityLogListBox(nullptr);
}

void OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case 图形按钮1:
      On图形按钮1Clicked();
      break;
    case 图形按钮3:
      On图形按钮3Clicked();
      break;
    default:  // 图形按钮2 has no reaction
      break;
  }
}

void DragWindow(HWND window) {
  ReleaseCapture();
  SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      ProgramWindowOpened();
      OnCreated(window);
      return 0;
    case kNetworkWakeMessage:
      DrainNetworkEvents(g_view);
      return 0;
    case WM_TIMER:
      if (wParam == k时钟1) ReconnectionTick();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      DragWindow(window);
      return 0;
    case WM_DESTROY:
      OnDestroying();
      return 0;
    case WM_NCDESTROY:
      g_mainWindow = nullptr;
      ProgramWindowClosed();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND LoadMainWindow(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kProgramIcon));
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

HWND MainWindowHandle() { return g_mainWindow; }

ReplyView& MainView() { return g_view; }

bool MainWindowTranslateKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE || !g_mainWindow) return false;
  if (GetAncestor(message.hwnd, GA_ROOT) != g_mainWindow) return false;
  // A control that uses Esc itself (an open drop-down list) keeps it.
  char className[16] = {};
  GetClassNameA(message.hwnd, className, sizeof className);
  if (lstrcmpiA(className, "ComboBox") == 0 && SendMessageA(message.hwnd, CB_GETDROPPEDSTATE, 0, 0)) return false;
  DestroyWindow(g_mainWindow);
  return true;
}
