// The harness itself: tests run in the Chinese code page with a display.
#include <gtest/gtest.h>
#include <windows.h>

TEST(Harness, AnsiCodePageIsGbk) { EXPECT_EQ(GetACP(), 936u); }

TEST(Harness, WindowsCanBeCreatedOnTheDisplay) {
  HWND w = CreateWindowExA(0, "STATIC", "\xd6\xd0", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  char text[8] = {};
  GetWindowTextA(w, text, sizeof text);
  EXPECT_STREQ(text, "\xd6\xd0");
  DestroyWindow(w);
}
