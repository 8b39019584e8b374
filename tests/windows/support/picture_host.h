// A host window for the picture controls' tests, and the comparison of what a
// window shows with a picture.
//
// The host sits in the screen's top-right corner, above the windows of the
// program (which are centred), topmost and never activated on showing, so
// that tests running beside these on the same desktop are not disturbed.
// Pixels are read back from the windows' own device contexts. Pointer
// movement is sent as messages: the real pointer belongs to the other tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/pump_and_capture.h"
#include "ui/png_image.h"

// What the host window has received.
struct Received {
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  int captionPresses = 0;
  // Handed back for WM_CTLCOLOREDIT when set; freed at the end of the test.
  HBRUSH editBrush = nullptr;
};
extern Received g_received;

// A 240 x 170 topmost, never-activated black popup in the screen's top-right
// corner, made for each test. Captions pressed in it start no move loop.
class Host : public ::testing::Test {
 protected:
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 170;

  void SetUp() override;
  void TearDown() override;
  void Show();

  HWND window_ = nullptr;
};

// Whether the host received one WM_COMMAND alone since the test began: the
// button's BN_CLICKED, from the button itself.
::testing::AssertionResult OneClickFrom(HWND button, int id);

// The top-left width x height of a picture, as 0x00RRGGBB, top row first.
std::vector<std::uint32_t> PictureArea(const Image& image, int width, int height);

// True when the window's client area shows the picture's top-left
// width x height exactly.
bool Shows(HWND window, const Image& picture, int width, int height);
