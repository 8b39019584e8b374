// Painting of the controls the engine draws itself: push buttons, check
// boxes and radio buttons, group boxes, drop-down-list combo boxes, scroll
// bars and the frames of fields. Each painter draws the whole control from
// its current state into the DC it is given (a memory DC: no flicker), with
// the colours the parent answers through WM_CTLCOLOR* where the parent has
// a say, so a program's own colours win over the skin's.
#pragma once

#include <windows.h>

#include "skinengine/theme.h"

struct ButtonLook {
  bool hover = false;
};

void PaintPushButton(HWND button, HDC dc, const Theme& theme, const ButtonLook& look);
void PaintCheckBox(HWND button, HDC dc, const Theme& theme, const ButtonLook& look);
void PaintGroupBox(HWND group, HDC dc, const Theme& theme);
void PaintDropDownList(HWND combo, HDC dc, const Theme& theme, const ButtonLook& look);
// A scroll bar control (class ScrollBar), whole client area.
void PaintScrollBarControl(HWND bar, HDC dc, const Theme& theme);
// Over the non-client area after the control's own WM_NCPAINT: the frame of
// a field (edit, list box, drop-down list) and its window scroll bars.
void PaintFieldFrame(HWND field, const Theme& theme, bool focused);
void PaintWindowScrollBars(HWND window, const Theme& theme);
// The 1-pixel frame at the edge of the client area of a field without a
// non-client frame that draws its frame itself.
void PaintClientFrame(HWND field, const Theme& theme, bool focused);

// Runs paint into a memory DC of the window's client size, then copies it
// to dc at once.
template <typename Paint>
void PaintBuffered(HWND window, HDC dc, Paint paint) {
  RECT client;
  GetClientRect(window, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
  if (!memory || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    paint(dc);
    return;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  paint(memory);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}
