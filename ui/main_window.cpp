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
#include "shell/settings_file.h"
#include "shell/startup.h"
#include "ui/arrival_settings.h"
#include "ui/control_ids.h"
#include "ui/keyboard.h"
#include "ui/log_window.h"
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

// The class's atom, by which MainWindowStateOf knows a MainWindow (with
// the class's procedure).
ATOM g_mainClass = 0;

// The window's extra bytes hold its state from WM_CREATE to WM_NCDESTROY.
constexpr int kStateSlot = 0;

MainWindowState* StateOf(HWND window) {
  return reinterpret_cast<MainWindowState*>(GetWindowLongPtrA(window, kStateSlot));
}

// ---- reactions of the title bar, the SMS list and the log

void On图形按钮1Clicked(const ControlEvent& event) { DestroyWindow(event.window); }

void On图形按钮3Clicked(const ControlEvent& event) {
  ShowWindow(event.window, SW_SHOW);
  ShowWindow(event.window, SW_MINIMIZE);
}

void On超级列表框1RightClicked(const ControlEvent& event) {
  if (MainWindowState* state = StateOf(event.window)) state->smsExtras.CopyTextAtRightPress(event.window);
}

void On超级列表框1DoubleClicked(const ControlEvent& event) {
  if (MainWindowState* state = StateOf(event.window)) state->smsExtras.CopyCodeAtPointer();
}

void On超级列表框1ItemTextWanted(const ControlEvent& event) {
  if (MainWindowState* state = StateOf(event.window)) {
    state->sms.FillItemText(*reinterpret_cast<NMLVDISPINFOA*>(event.details));
  }
}

void On列表框_输出DoubleClicked(const ControlEvent& event) { ShowLogWindow(event.window); }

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
    {列表框_输出,               ListDoubleClicked,      On列表框_输出DoubleClicked},
};
// clang-format on

std::string NoticeLine() {
  NoticeSettings notice = ReadNotice();
  return "充值请加官方客服QQ：" + notice.qq + "（备注：软件充值）" + "      " + "官网更新：" + notice.site;
}

// The rest of MainWindow: every control but the log, the SMS list's helpers,
// the notice and the log's tip. Made in slices of a few milliseconds, one at
// each tick of the completion timer (a tick comes only when no other message
// waits, so the program is idle between slices and LoginWindow paints
// first), or at once when something needs them first (CompleteMainWindow).
constexpr ULONGLONG kSliceMilliseconds = 6;

// Made before the others, at the window's creation.
constexpr int kEarlyControls[] = {列表框_输出};

void FinishMainWindow(MainWindowState& state) {
  state.complete = true;
  HWND window = state.window;
  KillTimer(window, kCompletionTimerId);
  PlaceEarlyControls(window, MainWindowControls(), kEarlyControls);
  HWND sms = FindControl(window, 超级列表框1);
  state.sms.Attach(sms);
  state.smsExtras.Attach(sms, state.sms);
  SetWindowTextA(FindControl(window, 透明标签4), NoticeLine().c_str());
  state.logTip.reset(CreateLogTip(window, FindControl(window, 列表框_输出)));
  HideFocusCues(window);
}

void MakeNextSlice(MainWindowState& state) {
  if (state.complete || state.closing) return;
  std::span<const ControlSpec> table = MainWindowControls();
  state.nextRow = CreateControlsUntil(state.window, table, state.resources, state.nextRow,
                                      GetTickCount64() + kSliceMilliseconds);
  if (state.nextRow >= table.size()) FinishMainWindow(state);
}

void OnCreated(HWND window) {
  // Owned by the window from here to OnFinalDestruction.
  auto* state = new MainWindowState(window);
  SetWindowLongPtrA(window, kStateSlot, reinterpret_cast<LONG_PTR>(state));
  // Read once for the run.
  state->arrivals.Attach(window, state->sms, ReadArrivalSettings(SettingsFilePath()));
  // MainWindow stays hidden until a login succeeds, and its controls cost
  // more time than the rest of the start: only the log, which the start-up
  // sequence writes to, is made before LoginWindow is shown. The others
  // follow in slices once LoginWindow has painted (a timer's message comes
  // after the paint messages).
  const ControlSpec* logRow = FindRow(MainWindowControls(), 列表框_输出);
  CreateControls(window, std::span<const ControlSpec>(logRow, 1), state->resources);
  SetActivityLogListBox(FindControl(window, 列表框_输出));
  // The focus cues are hidden once every control is there (the window is
  // not seen before).
  SetNetworkEventWindow(window);
  RunStartUpSequence(window);
  if (IsWindow(window)) SetTimer(window, kCompletionTimerId, USER_TIMER_MINIMUM, nullptr);
}

// The window may end inside the drain (a reaction's message box runs a
// message loop): the state is freed then, and only the view, held here, is
// touched after the drain. A wake-up or the resume timer: one slice of the
// drain, its changes shown, then the next slice arranged (what the changes
// leave to paint counts). A reply that writes to a control not made yet has
// the view make them all first.
void OnNetworkWake(MainWindowState& state) {
  std::shared_ptr<MainWindowView> view = state.view;
  view->BeginDrain();
  view->EndDrain(DrainNetworkEvents(*view) > 0);
  ResumeNetworkDrainWhenIdle();
}

void OnDestroying(HWND window, MainWindowState* state) {
  KillTimer(window, kClock1TimerId);
  KillTimer(window, kCompletionTimerId);
  if (state) {
    state->closing = true;
    state->arrivals.Close();
  }
  if (g_client) g_client->Destroy();
  StopNetworkEvents();
  SetActivityLogListBox(nullptr);
}

// Whatever is still on the stack below (a drain, a box, a tick's wait)
// finds no state from here on.
void OnFinalDestruction(HWND window) {
  std::unique_ptr<MainWindowState> state(StateOf(window));
  SetWindowLongPtrA(window, kStateSlot, 0);
  state.reset();
  ProgramWindowClosed();
}

void DragWindow(HWND window) {
  ReleaseCapture();
  SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindowState* state = StateOf(window);
  if (auto answer = AnswerFromTables(kMainReactions, MainWindowControls(), state ? &state->resources : nullptr,
                                     window, message, wParam, lParam)) {
    return *answer;
  }
  switch (message) {
    case WM_CREATE:
      ProgramWindowOpened();
      OnCreated(window);
      return 0;
    case kNetworkWakeMessage:
      if (state) OnNetworkWake(*state);
      return 0;
    case WM_TIMER:
      // The tick may outlive the window (its wait handles messages): the
      // state is not looked at after it.
      if (wParam == kClock1TimerId) {
        ReconnectionTick();
      } else if (wParam == kCompletionTimerId && state) {
        MakeNextSlice(*state);
      } else if (wParam == kNetworkResumeTimerId && state) {
        OnNetworkWake(*state);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && state) state->smsExtras.WindowActivated();
      break;
    case WM_LBUTTONDOWN:
      DragWindow(window);
      return 0;
    case WM_DESTROY:
      OnDestroying(window, state);
      return 0;
    case WM_NCDESTROY:
      OnFinalDestruction(window);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void CompleteMainWindow(MainWindowState& state) {
  if (state.complete || state.closing) return;
  // LoginWindow painted first, as it would be before a slice.
  if (HWND login = LoginWindowHandle()) RedrawWindow(login, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  state.nextRow = CreateControlsUntil(state.window, MainWindowControls(), state.resources, state.nextRow, 0);
  FinishMainWindow(state);
}

MainWindowState* MainWindowStateOf(HWND window) {
  if (!window || !g_mainClass || GetClassLongPtrA(window, GCW_ATOM) != g_mainClass) return nullptr;
  // The atom stands for the class's name only, which a class of another
  // module may bear too: the class's own procedure tells ours apart (a
  // window's procedure chained later leaves its class's alone).
  if (GetClassLongPtrA(window, GCLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&MainWindowProc)) return nullptr;
  return StateOf(window);
}

HWND LoadMainWindow(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = ProgramIcon(false);
  windowClass.hIconSm = ProgramIcon(true);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kMainWindowClass;
  if (!g_mainClass) g_mainClass = RegisterClassExA(&windowClass);
  int left = (GetSystemMetrics(SM_CXSCREEN) - kMainWindowWidth) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - kMainWindowHeight) / 2;
  // Borderless: WS_POPUP, with a system menu and minimise box so the taskbar
  // button can minimise and restore it. No maximise, no resizing.
  return CreateWindowExA(WS_EX_APPWINDOW, kMainWindowClass, "墨隼验证码平台",
                         WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top, kMainWindowWidth,
                         kMainWindowHeight, nullptr, nullptr, instance, nullptr);
}

bool MainWindowTranslateKey(const MSG& message) {
  // Every message of the loop comes here: the pointer's on the log go on to
  // the log's tip, the others but keys go by at once.
  if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) {
    MainWindowState* state = MainWindowStateOf(GetParent(message.hwnd));
    if (state && state->logTip && message.hwnd == FindControl(state->window, 列表框_输出)) {
      RelayToLogTip(state->logTip.get(), message);
    }
    return false;
  }
  if (message.message != WM_KEYDOWN && message.message != WM_CHAR) return false;
  HWND main = GetAncestor(message.hwnd, GA_ROOT);
  if (!MainWindowStateOf(main)) return false;
  // The characters typed into the log are taken here, before the list box
  // sees them: a subclass would cost every message the log is sent (each
  // line is several) a look-up of the subclass by window property.
  if (message.message == WM_CHAR && message.hwnd == FindControl(main, 列表框_输出)) {
    On列表框_输出Char(message.wParam);
    return true;
  }
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd == FindControl(main, 列表框_输出)) {
    ShowLogWindow(main);
    return true;
  }
  if (TranslateTabKey(message, main, MainWindowControls())) return true;
  if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE) return false;
  // An open drop-down list uses Esc itself, to close.
  for (int id : {组合框1, 组合框2}) {
    if (message.hwnd == FindControl(main, id) && SendMessageA(message.hwnd, CB_GETDROPPEDSTATE, 0, 0)) return false;
  }
  // Only a press ends the window, never a repeat: the Esc held down that
  // closed the log window or a box goes on repeating here.
  constexpr LPARAM kRepeatedKey = 1 << 30;
  if (message.lParam & kRepeatedKey) return true;
  DestroyWindow(main);
  return true;
}
