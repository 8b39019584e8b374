// The picture box in a real window: what it paints, and where it leaves its
// children's messages and the presses on it.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/picture_host.h"
#include "ui/picture_box.h"
#include "ui/picture_button.h"
#include "ui/picture_ids.h"
#include "ui/png_image.h"

namespace {

using PictureBoxTest = Host;

TEST_F(PictureBoxTest, ShowsItsPictureFromTheTopLeftCorner) {
  HWND box = CreatePictureBox(window_, 10, 0, 0, kWidth, kHeight, Picture::LoginBackground);
  ASSERT_NE(box, nullptr);
  Show();
  Image picture = LoadPicture(Picture::LoginBackground);
  EXPECT_TRUE(PumpUntil([&] { return Shows(box, picture, kWidth, kHeight); }));
}

// The controls on a picture box talk to the window that holds the box.
TEST_F(PictureBoxTest, ForwardsItsChildrensMessagesToItsParent) {
  HWND box = CreatePictureBox(window_, 10, 0, 0, kWidth, kHeight, Picture::RegisterBackground);
  ASSERT_NE(box, nullptr);
  HWND button = CreatePictureButton(box, 55, 60, 100, 103, 42, kRegisterButtonFaces);
  ASSERT_NE(button, nullptr);
  SendMessageA(button, BM_CLICK, 0, 0);
  EXPECT_TRUE(OneClickFrom(button, 55));

  // An edit box on the box takes its background brush from the window.
  g_received.editBrush = CreateSolidBrush(RGB(255, 0, 0));
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 20, 100, 24, box,
                              reinterpret_cast<HMENU>(56), GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  Show();
  EXPECT_TRUE(PumpUntil([&] { return Capture(edit).At(90, 12) == 0xFF0000; }));
}

// LoginWindow's 编辑框1 lies on 图片框1 as a sibling above it: painting the
// box leaves the edit box alone.
TEST_F(PictureBoxTest, NeverPaintsOverASiblingAboveIt) {
  g_received.editBrush = CreateSolidBrush(RGB(255, 0, 0));
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 30, 40, 100, 24, window_,
                              reinterpret_cast<HMENU>(57), GetModuleHandleA(nullptr), nullptr);
  HWND box = CreatePictureBox(window_, 10, 1, 1, kWidth - 2, kHeight - 2, Picture::LoginBackground);
  ASSERT_NE(box, nullptr);
  Show();
  auto editIsRed = [&] {
    Pixels pixels = Capture(edit);
    return pixels.width == 100 && pixels.height == 24 && pixels.At(0, 0) == 0xFF0000 &&
           pixels.At(50, 12) == 0xFF0000 && pixels.At(99, 23) == 0xFF0000;
  };
  EXPECT_TRUE(PumpUntil(editIsRed));
  InvalidateRect(box, nullptr, FALSE);
  UpdateWindow(box);
  EXPECT_TRUE(editIsRed());
}

TEST_F(PictureBoxTest, PressOnThePictureDragsTheWindow) {
  HWND box = CreatePictureBox(window_, 10, 0, 0, kWidth, kHeight, Picture::LoginBackground);
  ASSERT_NE(box, nullptr);
  SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  EXPECT_EQ(g_received.captionPresses, 1);
}

}  // namespace
