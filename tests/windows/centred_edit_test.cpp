// The centred edit box in a real window: its line sits in the middle of the
// box whatever the font, in margins of the box's own background.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/picture_host.h"
#include "ui/centred_edit.h"

namespace {

using CentredEditTest = Host;

// Rows of the edit box holding ink: pixels that are not its red background.
std::pair<int, int> InkRows(HWND edit) {
  Pixels pixels = Capture(edit, true);
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      if (pixels.At(x, y) != 0xFF0000) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return {top, bottom};
}

// The fields of the dialogs frame 180 x 32 boxes around a 14-pixel line.
TEST_F(CentredEditTest, TextSitsInTheMiddleOfTheBoxAndFollowsTheFont) {
  g_received.editBrush = CreateSolidBrush(RGB(255, 0, 0));
  HWND edit = CreateWindowExA(0, "EDIT", "WWWWgg", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 20, 180, 32,
                              window_, reinterpret_cast<HMENU>(60), GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  HFONT small = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xce\xa2\xc8\xed\xd1\xc5\xba\xda");
  HFONT large = CreateFontA(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xce\xa2\xc8\xed\xd1\xc5\xba\xda");
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(small), FALSE);
  ASSERT_TRUE(CentreEditText(edit));
  Show();

  for (HFONT font : {small, large}) {
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    std::pair<int, int> ink;
    ASSERT_TRUE(PumpUntil([&] {
      ink = InkRows(edit);
      return ink.first >= 0;
    }));
    double middle = (ink.first + ink.second) / 2.0;
    EXPECT_NEAR(middle, 15.5, 3.0) << "ink rows " << ink.first << ".." << ink.second;
    Pixels pixels = Capture(edit, true);
    ASSERT_EQ(pixels.width, 180);
    ASSERT_EQ(pixels.height, 32);
    EXPECT_EQ(pixels.At(90, 0), 0xFF0000u) << "margin above takes the box's background";
    EXPECT_EQ(pixels.At(90, 31), 0xFF0000u) << "margin below takes the box's background";
  }

  // A press in the margin is a press on the box.
  RECT box;
  GetWindowRect(edit, &box);
  EXPECT_EQ(SendMessageA(edit, WM_NCHITTEST, 0, MAKELPARAM(box.left + 50, box.top + 1)), HTCLIENT);
  DestroyWindow(edit);
  DeleteObject(small);
  DeleteObject(large);
}

}  // namespace
