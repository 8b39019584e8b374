// The tests' shared pump and capture: a quit posted by a window during a
// pump reaches the test with its code, the pump goes on running what the
// system hands out after it without spinning, and each capture reads the
// rectangle it names.
#include "tests/support/pump_and_capture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/windows/support/test_window.h"

namespace {

constexpr UINT kQuitThenPost = WM_APP + 1;
constexpr UINT kAfterQuit = WM_APP + 2;
int g_afterQuit = 0;
int g_ticks = 0;

LRESULT CALLBACK QuittingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kQuitThenPost) {
    PostQuitMessage(static_cast<int>(wParam));
    return 0;
  }
  if (message == kAfterQuit) {
    ++g_afterQuit;
    return 0;
  }
  if (message == WM_TIMER) {
    ++g_ticks;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(PumpAndCapture, AQuitPostedDuringAPumpReachesTheTestWithItsCode) {
  HWND window = CreateHiddenTestWindow("PumpQuitTest", QuittingWindow);
  ASSERT_NE(window, nullptr);
  g_afterQuit = 0;
  g_ticks = 0;
  PostMessageA(window, kQuitThenPost, 7, 0);
  EXPECT_TRUE(PumpMessages()) << "the quit is reported";
  // A message posted while the quit waits still runs, and a timer too: the
  // system hands both out after the quit.
  PostMessageA(window, kAfterQuit, 0, 0);
  SetTimer(window, 1, 10, nullptr);
  EXPECT_TRUE(PumpUntil([] { return g_afterQuit == 1 && g_ticks > 0; }));
  KillTimer(window, 1);
  EXPECT_EQ(PumpUntilQuit(1), 7);
  EXPECT_EQ(PumpUntilQuit(0), -1) << "the quit is taken once";
  DestroyWindow(window);
}

TEST(PumpAndCapture, AWaitWithAQuitWaitingSleepsUntilItsDeadline) {
  PostQuitMessage(3);
  int asked = 0;
  const DWORD start = GetTickCount();
  EXPECT_FALSE(PumpUntil([&] { return ++asked < 0; }, 1));
  EXPECT_GE(GetTickCount() - start, 990u);
  // Twice for each round of about 20 ms: a spinning loop asks thousands of
  // times.
  EXPECT_LT(asked, 400) << "the wait spun while the quit was waiting";
  EXPECT_EQ(PumpUntilQuit(0), 3);
}

LRESULT CALLBACK RedClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(window, &r);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(reinterpret_cast<HDC>(wParam), &r, red);
    DeleteObject(red);
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A framed window with a red client area: the client capture is the client
// area alone, the whole one starts at the frame, and the screen's shows the
// client at the frame's offset.
TEST(PumpAndCapture, CapturesReadTheRectangleTheyName) {
  WNDCLASSA type = {};
  type.lpfnWndProc = RedClient;
  type.hInstance = GetModuleHandleA(nullptr);
  type.lpszClassName = "CaptureRectTest";
  RegisterClassA(&type);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, type.lpszClassName, "", WS_POPUP | WS_BORDER | WS_VISIBLE, 40, 40,
                                120, 80, nullptr, nullptr, type.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  PaintNow(window);
  RECT client, whole;
  GetClientRect(window, &client);
  GetWindowRect(window, &whole);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  const int border = origin.x - whole.left;
  ASSERT_GT(border, 0);

  Pixels inside = Capture(window);
  ASSERT_EQ(inside.width, client.right);
  ASSERT_EQ(inside.height, client.bottom);
  EXPECT_EQ(inside.At(0, 0), 0xFF0000u);
  EXPECT_EQ(inside.At(inside.width - 1, inside.height - 1), 0xFF0000u);

  Pixels framed = Capture(window, true);
  ASSERT_EQ(framed.width, whole.right - whole.left);
  ASSERT_EQ(framed.height, whole.bottom - whole.top);
  EXPECT_NE(framed.At(0, 0), 0xFF0000u);
  EXPECT_EQ(framed.At(border, border), 0xFF0000u);

  Pixels screen = CaptureScreen(window);
  ASSERT_EQ(screen.width, framed.width);
  ASSERT_EQ(screen.height, framed.height);
  EXPECT_NE(screen.At(border - 1, border - 1), 0xFF0000u);
  EXPECT_EQ(screen.At(border, border), 0xFF0000u);
  EXPECT_EQ(screen.At(screen.width - 1 - border, screen.height - 1 - border), 0xFF0000u);
  DestroyWindow(window);
}

}  // namespace
