// A window built from a control table with one of every control the skin
// engine knows, filled with content, for the engine's tests, its contact
// sheet and its benchmark; and the helpers to drive the engine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Runs the message loop until the condition holds or the seconds have passed.
template <typename Condition>
bool PumpUntil(Condition condition, int seconds = 10) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (condition()) return true;
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}
// Paints every pending update of the window and its children.
void PaintNow(HWND window);

// The pixels of a window (client area, or whole with frame) as 0x00RRGGBB,
// read from its DC.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> data;
  std::uint32_t At(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};
Pixels Capture(HWND window, bool whole = false);
// Writes a capture as a 24-bit BMP file.
bool WriteBmp(const Pixels& pixels, const std::string& path);
// COLORREF (0x00BBGGRR) as a captured pixel (0x00RRGGBB).
inline std::uint32_t AsPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
