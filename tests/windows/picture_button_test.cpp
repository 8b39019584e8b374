// The picture button in a real window: its faces as the pointer and the
// presses change them, and the clicks it reports to its parent.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/picture_host.h"
#include "ui/picture_button.h"
#include "ui/picture_ids.h"
#include "ui/png_image.h"

namespace {

using PictureButtonTest = Host;

TEST_F(PictureButtonTest, ShowsItsNormalHoverAndPressedFaces) {
  HWND button = CreatePictureButton(window_, 77, 10, 10, 103, 42, kLoginButtonFaces);
  ASSERT_NE(button, nullptr);
  Show();
  Image normal = LoadPicture(Picture::LoginButtonNormal);
  Image hover = LoadPicture(Picture::LoginButtonHover);
  Image pressed = LoadPicture(Picture::LoginButtonPressed);
  auto shows = [&](const Image& face) { return [&, button] { return Shows(button, face, 103, 42); }; };

  EXPECT_TRUE(PumpUntil(shows(normal))) << "normal face";

  // The pointer arrives: the hover face at once. The real pointer is
  // elsewhere, so the system then reports it gone and the normal face returns.
  SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
  EXPECT_TRUE(Shows(button, hover, 103, 42)) << "hover face";
  EXPECT_TRUE(PumpUntil(shows(normal))) << "normal face after the pointer left";

  SendMessageA(button, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(PumpUntil(shows(pressed))) << "pressed face";
  SendMessageA(button, BM_SETSTATE, FALSE, 0);
  EXPECT_TRUE(PumpUntil(shows(normal))) << "normal face after release";
}

TEST_F(PictureButtonTest, MissingFacesFallBackToTheNormalFace) {
  HWND button = CreatePictureButton(window_, 78, 10, 10, 35, 35, kMainMaximizeFaces);
  ASSERT_NE(button, nullptr);
  Show();
  Image normal = LoadPicture(Picture::MainMaximizeNormal);
  EXPECT_TRUE(PumpUntil([&] { return Shows(button, normal, 35, 35); }));
  SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(Shows(button, normal, 35, 35)) << "hovered";
  SendMessageA(button, BM_SETSTATE, TRUE, 0);
  UpdateWindow(button);
  EXPECT_TRUE(Shows(button, normal, 35, 35)) << "pressed";
  SendMessageA(button, BM_SETSTATE, FALSE, 0);
}

// A press and release with the mouse: pressed face while held, then a click.
TEST_F(PictureButtonTest, MousePressShowsPressedFaceAndReleaseClicks) {
  HWND button = CreatePictureButton(window_, 79, 10, 10, 35, 35, kDialogCloseFaces);
  ASSERT_NE(button, nullptr);
  Show();
  Image pressed = LoadPicture(Picture::DialogClosePressed);
  SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(17, 17));
  EXPECT_TRUE(PumpUntil([&] { return Shows(button, pressed, 35, 35); }));
  EXPECT_TRUE(g_received.commands.empty());
  SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(17, 17));
  EXPECT_TRUE(OneClickFrom(button, 79));
  EXPECT_FALSE(Shows(button, pressed, 35, 35));
}

TEST_F(PictureButtonTest, AnswersBmClickWithBnClicked) {
  HWND button = CreatePictureButton(window_, 1234, 10, 10, 103, 42, kSignUpButtonFaces);
  ASSERT_NE(button, nullptr);
  SendMessageA(button, BM_CLICK, 0, 0);
  EXPECT_TRUE(OneClickFrom(button, 1234));
}

}  // namespace
