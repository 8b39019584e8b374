// The arrival popup ended in the middle of things: MainWindow destroyed
// from inside the popup's own click (a reaction to MainWindow's restore),
// the popup destroyed before MainWindow, MainWindow destroyed while the
// popup shows. Under the guarded allocations (guarded/guarded_heap.h) a read
// of the freed state ends the program with "FAILED: memory used after it was
// freed", so a case that returns has touched nothing freed; the windows are
// then all gone, none destroyed twice.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/guarded/guarded_heap.h"
#include "tests/windows/support/main_window_in_process.h"
#include "ui/arrival_popup.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"

namespace {

HWND g_main = nullptr;
HHOOK g_hook = nullptr;
int g_destroyed = 0;

// Ends MainWindow as its restore begins: inside the popup's click.
LRESULT CALLBACK EndMainWindowAtItsRestore(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->hwnd == g_main && sent->message == WM_SIZE && sent->wParam == SIZE_RESTORED &&
      IsWindow(g_main)) {
    ++g_destroyed;
    DestroyWindow(g_main);
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

BOOL WINAPI Silent(UINT) { return TRUE; }

TEST(ArrivalPopupLifetime, ThePopupEndedWithMainWindowInAnyOrderFreesNothingTwice) {
  enum class End { FromTheClick, PopupFirst, MainWhileShown };
  const struct {
    const char* name;
    End end;
  } cases[] = {
      {"MainWindow ended inside the popup's click", End::FromTheClick},
      {"the popup destroyed first", End::PopupFirst},
      {"MainWindow destroyed while the popup shows", End::MainWhileShown},
  };
  SetMessageBeepCall(Silent);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedAllocations guard(c.name);
    g_main = OpenMainWindowInProcess();
    ASSERT_NE(g_main, nullptr);
    ShowWindow(g_main, SW_SHOW);
    ShowWindow(g_main, SW_MINIMIZE);
    MainWindowView& view = *MainWindowStateOf(g_main)->view;
    view.BeginDrain();
    view.AppendSmsRow("1002", "13900000009", "验证码 1234");
    view.EndDrain(true);
    HWND popup = MainWindowStateOf(g_main)->arrivals.Popup();
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    switch (c.end) {
      case End::FromTheClick:
        g_destroyed = 0;
        g_hook = SetWindowsHookExA(WH_CALLWNDPROC, EndMainWindowAtItsRestore, nullptr, GetCurrentThreadId());
        ASSERT_NE(g_hook, nullptr);
        SendMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
        UnhookWindowsHookEx(g_hook);
        EXPECT_EQ(g_destroyed, 1);
        break;
      case End::PopupFirst:
        DestroyWindow(popup);
        EXPECT_EQ(MainWindowStateOf(g_main)->arrivals.Popup(), nullptr);
        DestroyWindow(g_main);
        break;
      case End::MainWhileShown:
        DestroyWindow(g_main);
        break;
    }
    PumpMessages();
    EXPECT_FALSE(IsWindow(g_main));
    EXPECT_FALSE(IsWindow(popup));
    CloseMainWindowInProcess(nullptr);
  }
  SetMessageBeepCall(nullptr);
}

}  // namespace
