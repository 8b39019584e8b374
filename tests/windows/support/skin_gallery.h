// A window built from a control table with one of every control the skin
// engine knows, filled with content, for the engine's tests, its contact
// sheet and its benchmark; and the helpers to drive the engine.
#pragma once

#include <windows.h>

#include <vector>

#include "tests/support/pump_and_capture.h"

namespace Gallery {
enum : int {
  Label = 101,
  Group,
  Check,
  Radio,
  Combo,
  Push,
  Default,
  Disabled,
  Edit,
  List,
  ListView,
  MultiLine,
  PictureButton,
  ScrollBar,
  Password,
};
constexpr int kWidth = 430;
constexpr int kHeight = 330;
}  // namespace Gallery

// Tests of the skin run side by side on one screen and read their windows'
// pixels back, so each keeps its topmost windows in a place of its own: one
// of eight cells of 430 x 340 pixels (three columns, three rows, less the
// top-right cell, where the picture tests put theirs).
enum class GalleryCell { A, B, C, D, E, F, G, H };
POINT CellOrigin(GalleryCell cell);

// A topmost, never-activated popup in the cell made from the gallery's table.
HWND CreateGalleryWindow(GalleryCell cell);

using AttachResFunction = int(__stdcall*)(const unsigned char*, unsigned, const char*, int, int, int);
// SkinH_EL.dll as built beside the tests (exits the test on failure).
AttachResFunction LoadSkinEngine();
// Skin number (1 to 33) from the program's resources, linked into the tests.
std::vector<unsigned char> SkinBytes(int number);
// Hands a copy of the bytes to the engine and frees the copy right after,
// as the program does.
int AttachCopy(AttachResFunction attach, const std::vector<unsigned char>& bytes);
