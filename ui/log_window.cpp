#include "ui/log_window.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/activity_log.h"
#include "shell/log_history.h"
#include "ui/clipboard.h"
#include "ui/common_controls.h"
#include "ui/control_ids.h"
#include "ui/png_image.h"
#include "ui/window_table.h"

namespace {

using namespace LogControl;

constexpr int kLogWindowWidth = 720;
constexpr int kLogWindowHeight = 460;

// clang-format off
// The list fills the client area (WM_SIZE); its colours are the skin's.
constexpr ControlSpec kLogControls[] = {
    //      id           kind            x  y    w    h
    Control(列表框_日志, Kind::ListBox,  0, 0, 100, 100).Style(LBS_EXTENDEDSEL),
};
// clang-format on

struct LogWindowState {
  HWND window = nullptr;
  HWND list = nullptr;
  std::uint64_t shownEnd = 0;  // one past the number of the last line shown
  ControlResources resources;
};

// Lives from WM_CREATE to WM_NCDESTROY.
std::unique_ptr<LogWindowState> g_log;

int VisibleRows(HWND list) {
  RECT client;
  GetClientRect(list, &client);
  auto height = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  return height > 0 ? std::max(1, static_cast<int>(client.bottom / height)) : 1;
}

void AddLines(HWND list, std::uint64_t from, std::uint64_t to) {
  const LogHistory& history = ActivityLogHistory();
  for (std::uint64_t number = from; number < to; ++number) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(history.Line(number).c_str()));
  }
}

// The list made to hold what the history holds: lines the history let go
// leave the top, new lines join at the bottom. Called at the opening and
// after every flush of the log.
void ShowNewLines() {
  const LogHistory& history = ActivityLogHistory();
  if (!g_log || g_log->shownEnd == history.End()) return;
  HWND list = g_log->list;
  auto count = static_cast<std::uint64_t>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  auto top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  bool atBottom = count == 0 || top + VisibleRows(list) >= static_cast<int>(count);
  std::uint64_t shownBegin = g_log->shownEnd - count;
  std::uint64_t gone = history.Begin() - shownBegin;
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  std::uint64_t from = g_log->shownEnd;
  if (gone * 2 > count) {
    // Most of the list is gone (or all of it): filled afresh.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    from = history.Begin();
    std::uint64_t lines = history.End() - from;
    SendMessageA(list, LB_INITSTORAGE, static_cast<WPARAM>(lines), static_cast<LPARAM>(history.Bytes()));
  } else {
    for (std::uint64_t line = 0; line < gone; ++line) SendMessageA(list, LB_DELETESTRING, 0, 0);
  }
  AddLines(list, from, history.End());
  g_log->shownEnd = history.End();
  count = history.End() - history.Begin();
  int newTop = atBottom ? static_cast<int>(count) - 1 : std::max(0, top - static_cast<int>(gone));
  SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, newTop)), 0);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// The selected lines, each ending in CR LF.
std::string SelectedLines(HWND list) {
  LRESULT selected = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  if (selected <= 0) return "";
  std::vector<int> items(static_cast<size_t>(selected));
  SendMessageA(list, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
  std::string text;
  for (int item : items) {
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, item, 0);
    if (length < 0) continue;
    std::string line(static_cast<size_t>(length) + 1, '\0');
    length = SendMessageA(list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    text += line + "\r\n";
  }
  return text;
}

void OnCreated(HWND window) {
  g_log = std::make_unique<LogWindowState>();
  g_log->window = window;
  CreateControls(window, kLogControls, g_log->resources);
  g_log->list = FindControl(window, 列表框_日志);
  ShowNewLines();
  SetActivityLogWatcher(ShowNewLines);
}

void OnFinalDestruction() {
  SetActivityLogWatcher(nullptr);
  g_log.reset();
}

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreated(window);
      return 0;
    case WM_SIZE:
      if (g_log) MoveWindow(g_log->list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (g_log) SetFocus(g_log->list);
      return 0;
    case WM_NCDESTROY:
      OnFinalDestruction();
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterLogWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  if (GetClassInfoExA(instance, kLogWindowClass, &windowClass)) return;
  windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = LogWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = ProgramIcon(false);
  windowClass.hIconSm = ProgramIcon(true);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kLogWindowClass;
  RegisterClassExA(&windowClass);
}

void BringForward(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  SetFocus(g_log->list);
}

}  // namespace

HWND LogWindowHandle() { return g_log ? g_log->window : nullptr; }

HWND ShowLogWindow(HWND owner) {
  if (HWND open = LogWindowHandle()) {
    BringForward(open);
    return open;
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterLogWindowClass(instance);
  RECT over = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &over);
  int left = std::max(0, static_cast<int>(over.left + over.right - kLogWindowWidth) / 2);
  int top = std::max(0, static_cast<int>(over.top + over.bottom - kLogWindowHeight) / 2);
  HWND window = CreateWindowExA(0, kLogWindowClass, "墨隼验证码平台 - 全部日志", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                left, top, kLogWindowWidth, kLogWindowHeight, owner, nullptr, instance, nullptr);
  if (!window) return nullptr;
  ShowWindow(window, SW_SHOW);
  BringForward(window);
  return window;
}

bool LogWindowTranslateKey(const MSG& message) {
  HWND window = LogWindowHandle();
  if (message.message != WM_KEYDOWN || !window || GetAncestor(message.hwnd, GA_ROOT) != window) return false;
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (message.wParam == VK_ESCAPE) {
    DestroyWindow(window);
    return true;
  }
  if (control && message.wParam == 'C') {
    std::string text = SelectedLines(g_log->list);
    if (!text.empty()) PutClipboardText(window, text);
    return true;
  }
  if (control && message.wParam == 'A') {
    SendMessageA(g_log->list, LB_SETSEL, TRUE, -1);
    return true;
  }
  return false;
}

HWND CreateLogTip(HWND mainWindow, HWND log) {
  // The tip lies over the log: presses on it go to the log.
  HWND tip = CreatePassThroughTip(mainWindow);
  if (!tip) return nullptr;
  TTTOOLINFOA tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_TRANSPARENT;
  tool.hwnd = mainWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(log);
  tool.lpszText = const_cast<char*>(kLogTipText);
  SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  return tip;
}

void RelayToLogTip(HWND tip, const MSG& message) {
  MSG copy = message;
  SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
}
