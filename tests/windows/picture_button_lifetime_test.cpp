// A picture button whose click destroys its window: nothing may touch the
// button's state once the window is gone, although the click is still on the
// stack when the destruction happens (under guarded allocations: see
// guarded/guarded_heap.h).
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/guarded/guarded_heap.h"
#include "ui/picture_button.h"

namespace {

constexpr int kButtonId = 7;
constexpr char kClassName[] = "PictureButtonLifetimeTest";

// The window's reaction to its button, as MainWindow's close button does.
LRESULT CALLBACK DestroyOnClick(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateTestWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DestroyOnClick;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  // Top-right corner, never activated: other tests share this desktop.
  int x = GetSystemMetrics(SM_CXSCREEN) - 120;
  return CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, "", WS_POPUP, x, 0, 100, 50, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

TEST(PictureButtonLifetime, ClickThatDestroysTheWindowTouchesNoFreedState) {
  struct Case {
    const char* how;
    bool visible;
  };
  // A visible button also paints and tracks the pointer along the way.
  for (Case c : {Case{"hidden", false}, Case{"shown", true}}) {
    GuardedAllocations guard;
    HWND window = CreateTestWindow();
    ASSERT_NE(window, nullptr);
    HWND button = CreatePictureButton(window, kButtonId, 0, 0, 35, 35, kMainCloseFaces);
    ASSERT_NE(button, nullptr);
    if (c.visible) {
      ShowWindow(window, SW_SHOWNOACTIVATE);
      UpdateWindow(window);
      SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
      PumpMessages();
    }
    SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(window)) << c.how;
    EXPECT_FALSE(IsWindow(button)) << c.how;
    PumpMessages();
  }
}

TEST(PictureButtonLifetime, KeyboardClickThatDestroysTheWindowTouchesNoFreedState) {
  // The space bar clicks on its release, inside the button's own WM_KEYUP.
  GuardedAllocations guard;
  HWND window = CreateTestWindow();
  ASSERT_NE(window, nullptr);
  HWND button = CreatePictureButton(window, kButtonId, 0, 0, 35, 35, kMainCloseFaces);
  ASSERT_NE(button, nullptr);
  SendMessageA(button, WM_KEYDOWN, VK_SPACE, 0x00390001);
  SendMessageA(button, WM_KEYUP, VK_SPACE, 0xC0390001);
  EXPECT_FALSE(IsWindow(window));
  PumpMessages();
}

}  // namespace
