#include "ui/picture_label.h"

#include <algorithm>
#include <string>

#include "common/owners.h"
#include "protocol/gbk.h"
#include "ui/window_chain.h"

namespace {

// What is drawn of the label's text: at most kDrawnBytes, cut at a
// character and ended with "…" when the text is longer. A server's value of
// a megabyte would otherwise be read, converted and measured whole at every
// paint; any kDrawnBytes (512 characters or more) overflow a label, so the
// picture is the same.
constexpr int kDrawnBytes = 1024;

std::string DrawnText(HWND label) {
  // Room for one character more than is drawn: a longer text fills it.
  std::string text(kDrawnBytes + 3, '\0');
  int length = GetWindowTextA(label, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  if (text.size() <= kDrawnBytes) return text;
  text.resize(GbkCutPoint(text, kDrawnBytes));
  return text + "…";
}

void Paint(HWND label, HDC dc) {
  RECT client;
  GetClientRect(label, &client);
  HWND parent = GetParent(label);
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SelectedObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
  std::string text = DrawnText(label);
  RECT room = {kLabelTextLeft, 0, client.right - 1, client.bottom};
  if (room.right <= room.left) return;
  // Clipped to the room too: no glyph overhang reaches the bar.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, room.left, room.top, room.right, room.bottom);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &room,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  RestoreDC(dc, saved);
}

LRESULT PictureLabelProc(ChainLink& link, HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers the label
    case WM_PAINT: {
      if (wParam) {
        Paint(label, reinterpret_cast<HDC>(wParam));
        return 0;
      }
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(label, &paint);
      if (dc) Paint(label, dc);
      EndPaint(label, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(label, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_SETFONT: {
      // The static would draw its own text at once, from x = 0: the text is
      // kept by the default procedure and the label painted here instead.
      LRESULT result = message == WM_SETTEXT ? DefWindowProcA(label, message, wParam, lParam)
                                             : CallNext(link, label, message, wParam, lParam);
      if (!link.gone) InvalidateRect(label, nullptr, FALSE);
      return result;
    }
  }
  return CallNext(link, label, message, wParam, lParam);
}

}  // namespace

bool ChainPictureLabel(HWND label) { return ChainWindowProc(label, PictureLabelProc); }
