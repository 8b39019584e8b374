// Vertically centred one-line edit boxes: a subclass that answers
// WM_NCCALCSIZE with a client area one line high in the middle of the
// window, paints the margin it leaves and counts the margin as client area
// for the mouse.
#include "ui/centred_edit.h"

#include "common/owners.h"
#include "ui/window_chain.h"

namespace {

int LineHeight(HWND edit) {
  WindowDc dc(edit);
  if (!dc) {
    return 0;
  }
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0));
  SelectedObject selected(dc.Get(), font ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc.Get(), &metrics);
  return metrics.tmHeight;
}

void PaintMargin(HWND edit) {
  WindowDc windowDc(edit, WindowDc::Whole);
  HDC dc = windowDc.Get();
  if (!dc) {
    return;
  }
  RECT window;
  GetWindowRect(edit, &window);
  RECT client;
  GetClientRect(edit, &client);
  POINT origin = {0, 0};
  ClientToScreen(edit, &origin);
  OffsetRect(&client, origin.x - window.left, origin.y - window.top);
  OffsetRect(&window, -window.left, -window.top);
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  HWND parent = GetParent(edit);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageA(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit))
             : 0);
  FillRect(dc, &window, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
}

void Refit(HWND edit) {
  SetWindowPos(edit, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT EditProc(ChainLink& link, HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCALCSIZE: {
      LRESULT result = CallNext(link, edit, message, wParam, lParam);
      RECT* area = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      int spare = (area->bottom - area->top) - LineHeight(edit);
      if (spare > 1) {
        area->top += spare / 2;
        area->bottom -= spare - spare / 2;
      }
      return result;
    }
    case WM_NCPAINT:
      PaintMargin(edit);
      return 0;
    case WM_NCHITTEST: {
      LRESULT hit = CallNext(link, edit, message, wParam, lParam);
      return (hit == HTNOWHERE || hit == HTBORDER) ? HTCLIENT : hit;
    }
    case WM_SETFONT: {
      LRESULT result = CallNext(link, edit, message, wParam, lParam);
      Refit(edit);
      return result;
    }
    default:
      break;
  }
  return CallNext(link, edit, message, wParam, lParam);
}

}  // namespace

bool CentreEditText(HWND edit) {
  if (!ChainWindowProc(edit, EditProc)) {
    return false;
  }
  Refit(edit);
  return true;
}
