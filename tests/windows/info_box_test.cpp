// The information box without an owner is modal to the task: the thread's
// windows are disabled while it is up. However it is closed, the windows are
// enabled again and the window that was active before it is active again,
// with its focus, a box shown from within the box's own loop included. The
// box is closed from a timer that its message loop dispatches.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ui/info_box.h"

namespace {

BOOL CALLBACK NoteVisibleBox(HWND window, LPARAM result) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpA(name, "#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window)) {
    *reinterpret_cast<HWND*>(result) = window;
  }
  return TRUE;
}

// The thread's box that takes input: the innermost (a box disables the one under it).
HWND VisibleBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), NoteVisibleBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

enum class Close { OkButton, Return, Escape, CloseButton };

struct BoxRun {
  Close close = Close::OkButton;
  HWND window = nullptr;
  bool nested = false;      // a second box shown from the first one's loop
  int boxesClosed = 0;
  bool windowDisabledWhileUp = true;
  std::vector<std::string> order;
};
BoxRun* g_run = nullptr;

void CloseBox(HWND box) {
  switch (g_run->close) {
    case Close::OkButton: PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); break;
    case Close::Return: PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0); break;
    case Close::Escape: PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0); break;
    case Close::CloseButton: PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); break;
  }
}

void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = VisibleBox();
  if (!box) return;
  KillTimer(nullptr, id);
  g_run->windowDisabledWhileUp = g_run->windowDisabledWhileUp && !IsWindowEnabled(g_run->window);
  if (g_run->nested) {
    g_run->nested = false;
    SetTimer(nullptr, 0, 50, Tick);
    ShowInformationBox("inner", nullptr);
    g_run->order.push_back("inner closed");
    SetTimer(nullptr, 0, 50, Tick);
    return;
  }
  ++g_run->boxesClosed;
  CloseBox(box);
}

// As a dialog does, the frame hands the focus it gets to its edit box.
HWND g_edit = nullptr;
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFOCUS && g_edit && GetParent(g_edit) == window) {
    SetFocus(g_edit);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Case {
  const char* name;
  Close close;
  bool nested;
};

TEST(InformationBox, ClosedAnyWayItGivesTheActivationBackToTheWindowBeforeIt) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "InfoBoxTestFrame";
  RegisterClassA(&wc);
  const Case cases[] = {
      {"OK clicked", Close::OkButton, false}, {"Return", Close::Return, false},
      {"Esc", Close::Escape, false},          {"close button", Close::CloseButton, false},
      {"a box from the box's loop", Close::OkButton, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND frame = CreateWindowExA(0, "InfoBoxTestFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, frame, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    g_edit = edit;
    // A second window of the thread, disabled by the program: it stays so.
    HWND disabled = CreateWindowExA(0, "InfoBoxTestFrame", "off", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_DISABLED, 520,
                                    100, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(frame);
    SetActiveWindow(frame);
    SetFocus(edit);
    ASSERT_EQ(GetActiveWindow(), frame);
    BoxRun run;
    run.close = c.close;
    run.window = frame;
    run.nested = c.nested;
    g_run = &run;
    SetTimer(nullptr, 0, 50, Tick);
    ShowInformationBox("outer", nullptr);
    g_run = nullptr;
    EXPECT_EQ(run.boxesClosed, c.nested ? 2 : 1);
    EXPECT_TRUE(run.windowDisabledWhileUp) << "modal to the task";
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(GetForegroundWindow(), frame);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(VisibleBox(), nullptr);
    DestroyWindow(disabled);
    DestroyWindow(frame);
  }
}

}  // namespace
