// The painters. Everything is drawn from the control's state as the control
// itself answers it (BM_GETSTATE, BM_GETCHECK, CB_GETCURSEL, GetScrollBarInfo),
// never from a copy, so a skinned control shows what it would answer.
#include "skinengine/draw.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

namespace {

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  SetDCBrushColor(dc, colour);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

COLORREF Mix(COLORREF a, COLORREF b, int percent) {
  auto channel = [&](int shift) {
    int x = (a >> shift) & 0xFF;
    int y = (b >> shift) & 0xFF;
    return static_cast<COLORREF>(x + (y - x) * percent / 100) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// Lighter by percent (darker when negative).
COLORREF Lighten(COLORREF c, int percent) {
  return percent >= 0 ? Mix(c, RGB(255, 255, 255), percent) : Mix(c, RGB(0, 0, 0), -percent);
}

void Outline(HDC dc, RECT r, COLORREF colour, int width, int radius) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (int i = 0; i < width; ++i) {
    if (radius > 0) {
      RoundRect(dc, r.left, r.top, r.right, r.bottom, radius * 2, radius * 2);
    } else {
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    InflateRect(&r, -1, -1);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

HFONT FontOf(HWND window) {
  auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

std::string TextOf(HWND window) {
  int length = GetWindowTextLengthA(window);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::clamp(copied, 0, length)));
  return text;
}

bool Hollow(HBRUSH brush) {
  if (!brush) return true;
  LOGBRUSH logical = {};
  return GetObjectA(brush, sizeof logical, &logical) == sizeof logical && logical.lbStyle == BS_HOLLOW;
}

// The parent's answer to the control's WM_CTLCOLOR* (through the engine's
// own answer when the program gives none); the text colour it chose is left
// in dc.
HBRUSH AskParent(HWND control, UINT message, HDC dc) {
  HWND parent = GetParent(control);
  if (!parent) return nullptr;
  return reinterpret_cast<HBRUSH>(
      SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
}

// Fills r with what lies behind the control: the parent's brush, or, for a
// transparent answer, the parent's own background painted into dc.
void FillBehind(HWND control, HDC dc, const RECT& r, HBRUSH brush) {
  if (!Hollow(brush)) {
    FillRect(dc, &r, brush);
    return;
  }
  HWND parent = GetParent(control);
  POINT origin = {0, 0};
  MapWindowPoints(control, parent, &origin, 1);
  POINT old;
  SetViewportOrgEx(dc, -origin.x, -origin.y, &old);
  SendMessageA(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SendMessageA(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

bool FocusCuesHidden(HWND control) {
  return (SendMessageA(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
}

UINT TextFormat(HWND control) {
  LONG style = GetWindowLongA(control, GWL_STYLE);
  UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  if (SendMessageA(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  return format;
}

void Arrow(HDC dc, const RECT& r, int direction, COLORREF colour) {
  // direction: 0 down, 1 up, 2 right, 3 left
  int cx = (r.left + r.right) / 2;
  int cy = (r.top + r.bottom) / 2;
  int s = std::max<int>(2, std::min<int>(r.right - r.left, r.bottom - r.top) / 5);
  POINT p[3];
  switch (direction) {
    case 0: p[0] = {cx - s - 1, cy - s / 2}; p[1] = {cx + s + 1, cy - s / 2}; p[2] = {cx, cy + s / 2 + 1}; break;
    case 1: p[0] = {cx - s - 1, cy + s / 2}; p[1] = {cx + s + 1, cy + s / 2}; p[2] = {cx, cy - s / 2 - 1}; break;
    case 2: p[0] = {cx - s / 2, cy - s - 1}; p[1] = {cx - s / 2, cy + s + 1}; p[2] = {cx + s / 2 + 1, cy}; break;
    default: p[0] = {cx + s / 2, cy - s - 1}; p[1] = {cx + s / 2, cy + s + 1}; p[2] = {cx - s / 2 - 1, cy}; break;
  }
  SetDCBrushColor(dc, colour);
  SetDCPenColor(dc, colour);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
  Polygon(dc, p, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

// One scroll bar in r (dc coordinates): arrows of `arrow` pixels at both
// ends, the thumb from thumbStart to thumbEnd (relative to r's start).
void ScrollBar(HDC dc, RECT r, bool vertical, int arrow, int thumbStart, int thumbEnd, bool enabled,
               const Theme& theme) {
  Fill(dc, r, theme.Colour(SkinColour::ScrollTrack));
  COLORREF ink = enabled ? theme.Colour(SkinColour::ScrollThumb) : theme.Colour(SkinColour::DisabledText);
  RECT first = r;
  RECT last = r;
  if (vertical) {
    first.bottom = r.top + arrow;
    last.top = r.bottom - arrow;
  } else {
    first.right = r.left + arrow;
    last.left = r.right - arrow;
  }
  Arrow(dc, first, vertical ? 1 : 3, ink);
  Arrow(dc, last, vertical ? 0 : 2, ink);
  if (!enabled || thumbEnd <= thumbStart) return;
  RECT thumb = r;
  if (vertical) {
    thumb.top = r.top + thumbStart;
    thumb.bottom = r.top + thumbEnd;
    InflateRect(&thumb, -3, -1);
  } else {
    thumb.left = r.left + thumbStart;
    thumb.right = r.left + thumbEnd;
    InflateRect(&thumb, -1, -3);
  }
  SetDCBrushColor(dc, theme.Colour(SkinColour::ScrollThumb));
  SetDCPenColor(dc, theme.Colour(SkinColour::ScrollThumb));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
  int round = vertical ? thumb.right - thumb.left : thumb.bottom - thumb.top;
  RoundRect(dc, thumb.left, thumb.top, thumb.right, thumb.bottom, round, round);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

}  // namespace

void PaintPushButton(HWND button, HDC dc, const Theme& theme, const ButtonLook& look) {
  RECT r;
  GetClientRect(button, &r);
  FillBehind(button, dc, r, AskParent(button, WM_CTLCOLORBTN, dc));
  LRESULT state = SendMessageA(button, BM_GETSTATE, 0, 0);
  bool pushed = (state & BST_PUSHED) != 0;
  bool focused = GetFocus() == button;
  bool enabled = IsWindowEnabled(button);
  bool isDefault = (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  COLORREF face = !enabled ? theme.Colour(SkinColour::DisabledFace)
                  : pushed ? theme.Colour(SkinColour::ControlPressed)
                  : look.hover ? theme.Colour(SkinColour::ControlHover)
                               : theme.Colour(SkinColour::Control);
  int radius = theme.Metric(SkinMetric::CornerRadius);
  int height = std::max<int>(1, r.bottom);
  HRGN shape = CreateRoundRectRgn(0, 0, r.right + 1, r.bottom + 1, radius * 2 + 1, radius * 2 + 1);
  SelectClipRgn(dc, shape);
  COLORREF top = Lighten(face, pushed ? -theme.Metric(SkinMetric::Gradient) / 2 : theme.Metric(SkinMetric::Gradient));
  for (int y = 0; y < r.bottom; ++y) {
    RECT row = {0, y, r.right, y + 1};
    Fill(dc, row, Mix(top, face, y * 100 / height));
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(shape);
  COLORREF frame = enabled && (isDefault || focused) ? theme.Colour(SkinColour::Focus)
                                                      : theme.Colour(SkinColour::ControlBorder);
  Outline(dc, r, frame, theme.Metric(SkinMetric::BorderWidth), radius);

  RECT textRect = r;
  InflateRect(&textRect, -4, -2);
  if (pushed) OffsetRect(&textRect, 1, 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? theme.Colour(SkinColour::ControlText) : theme.Colour(SkinColour::DisabledText));
  HGDIOBJ oldFont = SelectObject(dc, FontOf(button));
  std::string text = TextOf(button);
  UINT format = TextFormat(button) | DT_CENTER;
  if (format & DT_WORDBREAK) {
    RECT measure = textRect;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measure, format | DT_CALCRECT);
    OffsetRect(&textRect, 0, ((textRect.bottom - textRect.top) - (measure.bottom - measure.top)) / 2);
  } else {
    format |= DT_VCENTER;
  }
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, format);
  SelectObject(dc, oldFont);
  if (focused && !FocusCuesHidden(button)) {
    RECT ring = r;
    int inset = theme.Metric(SkinMetric::FocusInset);
    InflateRect(&ring, -inset, -inset);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &ring);
  }
}

void PaintCheckBox(HWND button, HDC dc, const Theme& theme, const ButtonLook& look) {
  RECT r;
  GetClientRect(button, &r);
  FillBehind(button, dc, r, AskParent(button, WM_CTLCOLORSTATIC, dc));
  COLORREF textColour = GetTextColor(dc);  // the parent's choice
  LONG style = GetWindowLongA(button, GWL_STYLE);
  LONG type = style & BS_TYPEMASK;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  LRESULT check = SendMessageA(button, BM_GETCHECK, 0, 0);
  bool pushed = (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  bool enabled = IsWindowEnabled(button);
  bool focused = GetFocus() == button;
  bool textLeft = (style & BS_LEFTTEXT) || (GetWindowLongA(button, GWL_EXSTYLE) & WS_EX_RIGHT);

  int size = std::min<int>(theme.Metric(SkinMetric::CheckSize), std::max<int>(r.bottom, 1));
  RECT box;
  box.top = (r.bottom - size) / 2;
  box.bottom = box.top + size;
  box.left = textLeft ? r.right - size : 0;
  box.right = box.left + size;
  COLORREF fill = !enabled ? theme.Colour(SkinColour::DisabledFace)
                  : pushed ? Mix(theme.Colour(SkinColour::Field), theme.Colour(SkinColour::Accent), 25)
                           : theme.Colour(SkinColour::Field);
  COLORREF edge = enabled && (look.hover || focused) ? theme.Colour(SkinColour::Accent)
                                                     : theme.Colour(SkinColour::FieldBorder);
  COLORREF mark = enabled ? theme.Colour(SkinColour::CheckMark) : theme.Colour(SkinColour::DisabledText);
  SetDCBrushColor(dc, fill);
  SetDCPenColor(dc, edge);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
  int radius = std::min(theme.Metric(SkinMetric::CornerRadius), 3);
  if (radio) {
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
  } else {
    RoundRect(dc, box.left, box.top, box.right, box.bottom, radius * 2, radius * 2);
  }
  if (check == BST_CHECKED && radio) {
    int inset = size / 4 + 1;
    SetDCBrushColor(dc, mark);
    SetDCPenColor(dc, mark);
    Ellipse(dc, box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
  } else if (check == BST_CHECKED) {
    HPEN pen = CreatePen(PS_SOLID, std::max(2, size / 6), mark);
    SelectObject(dc, pen);
    POINT tick[3] = {{box.left + size * 22 / 100, box.top + size * 50 / 100},
                     {box.left + size * 42 / 100, box.top + size * 70 / 100},
                     {box.left + size * 78 / 100, box.top + size * 28 / 100}};
    Polyline(dc, tick, 3);
    SelectObject(dc, GetStockObject(DC_PEN));
    DeleteObject(pen);
  } else if (check == BST_INDETERMINATE) {
    RECT inner = box;
    InflateRect(&inner, -size / 4 - 1, -size / 4 - 1);
    Fill(dc, inner, mark);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);

  RECT textRect = r;
  if (textLeft) {
    textRect.right = box.left - 4;
  } else {
    textRect.left = box.right + 4;
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? textColour : theme.Colour(SkinColour::DisabledText));
  HGDIOBJ oldFont = SelectObject(dc, FontOf(button));
  std::string text = TextOf(button);
  UINT format = TextFormat(button) | (textLeft ? DT_RIGHT : DT_LEFT);
  if (!(format & DT_WORDBREAK)) format |= DT_VCENTER;
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, format);
  if (focused && !FocusCuesHidden(button) && !text.empty()) {
    RECT extent = textRect;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &extent, format | DT_CALCRECT);
    int h = extent.bottom - extent.top;
    extent.top = (r.bottom - h) / 2 - 1;
    extent.bottom = extent.top + h + 2;
    InflateRect(&extent, 1, 0);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &extent);
  }
  SelectObject(dc, oldFont);
}

void PaintGroupBox(HWND group, HDC dc, const Theme& theme) {
  RECT r;
  GetClientRect(group, &r);
  // Controls inside a group box are its siblings, usually below it in the Z
  // order: its interior is painted only where no sibling lies.
  HWND parent = GetParent(group);
  for (HWND sibling = GetWindow(group, GW_HWNDFIRST); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    if (sibling == group || !IsWindowVisible(sibling)) continue;
    RECT s;
    GetWindowRect(sibling, &s);
    MapWindowPoints(nullptr, group, reinterpret_cast<POINT*>(&s), 2);
    RECT overlap;
    if (IntersectRect(&overlap, &s, &r)) ExcludeClipRect(dc, s.left, s.top, s.right, s.bottom);
  }
  (void)parent;
  HBRUSH brush = AskParent(group, WM_CTLCOLORSTATIC, dc);
  COLORREF textColour = GetTextColor(dc);
  FillBehind(group, dc, r, brush);

  HGDIOBJ oldFont = SelectObject(dc, FontOf(group));
  std::string text = TextOf(group);
  SIZE extent = {0, 0};
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  if (!text.empty()) GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  int lineTop = metrics.tmHeight / 2;
  RECT textRect = {8, 0, 8 + extent.cx + 4, metrics.tmHeight};
  int saved = SaveDC(dc);
  if (!text.empty()) ExcludeClipRect(dc, textRect.left, textRect.top, textRect.right, textRect.bottom);
  RECT frame = {0, lineTop, r.right, r.bottom};
  Outline(dc, frame, theme.Colour(SkinColour::GroupLine), 1, std::min(theme.Metric(SkinMetric::CornerRadius), 4));
  RestoreDC(dc, saved);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(group) ? textColour : theme.Colour(SkinColour::DisabledText));
  textRect.left += 2;
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_LEFT | DT_TOP);
  SelectObject(dc, oldFont);
}

void PaintDropDownList(HWND combo, HDC dc, const Theme& theme, const ButtonLook& look) {
  RECT r;
  GetClientRect(combo, &r);
  bool enabled = IsWindowEnabled(combo);
  bool focused = GetFocus() == combo;
  bool dropped = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
  HBRUSH brush = AskParent(combo, WM_CTLCOLORLISTBOX, dc);
  COLORREF textColour = GetTextColor(dc);
  if (enabled) {
    FillBehind(combo, dc, r, brush);
  } else {
    Fill(dc, r, theme.Colour(SkinColour::DisabledFace));
  }
  COLORREF edge = enabled && (focused || dropped || look.hover) ? theme.Colour(SkinColour::Accent)
                                                                : theme.Colour(SkinColour::FieldBorder);
  Outline(dc, r, edge, 1, 0);
  RECT button = r;
  InflateRect(&button, -1, -1);
  button.left = std::max<LONG>(button.left, button.right - GetSystemMetrics(SM_CXVSCROLL));
  Fill(dc, button, dropped ? theme.Colour(SkinColour::ControlPressed)
                   : look.hover ? theme.Colour(SkinColour::ControlHover)
                                : theme.Colour(SkinColour::Control));
  Arrow(dc, button, 0, enabled ? theme.Colour(SkinColour::ControlText) : theme.Colour(SkinColour::DisabledText));

  RECT textRect = {2, 2, button.left - 1, r.bottom - 2};
  if (focused && !dropped && enabled) {
    Fill(dc, textRect, theme.Colour(SkinColour::Selection));
    textColour = theme.Colour(SkinColour::SelectionText);
  }
  LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  HGDIOBJ oldFont = SelectObject(dc, FontOf(combo));
  SetTextColor(dc, enabled ? textColour : theme.Colour(SkinColour::DisabledText));
  if (GetWindowLongA(combo, GWL_STYLE) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    // The owner draws the face's item (or, with none selected, item -1) as
    // the control itself would ask it, in the room inside the frame.
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(combo));
    item.itemID = static_cast<UINT>(selected >= 0 ? selected : -1);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_COMBOBOXEDIT | (focused && !dropped && enabled ? ODS_SELECTED | ODS_FOCUS : 0) |
                     (enabled ? 0 : ODS_DISABLED);
    item.hwndItem = combo;
    item.hDC = dc;
    item.rcItem = textRect;
    item.itemData = selected >= 0 ? static_cast<ULONG_PTR>(SendMessageA(combo, CB_GETITEMDATA, selected, 0)) : 0;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, textRect.left, textRect.top, textRect.right, textRect.bottom);
    SendMessageA(GetParent(combo), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    RestoreDC(dc, saved);
    SelectObject(dc, oldFont);
    return;
  }
  // In Unicode, the list's own character set under the engine (EnsureSkin).
  std::wstring text;
  if (selected >= 0) {
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length > 0 && length < 0x100000) {
      text.assign(static_cast<size_t>(length) + 1, L'\0');
      LRESULT copied = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                                    reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    }
  }
  textRect.left += 2;
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
}

void PaintScrollBarControl(HWND bar, HDC dc, const Theme& theme) {
  RECT r;
  GetClientRect(bar, &r);
  LONG style = GetWindowLongA(bar, GWL_STYLE);
  if (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
    Fill(dc, r, theme.Colour(SkinColour::ScrollTrack));
    return;
  }
  SCROLLBARINFO info = {};
  info.cbSize = sizeof info;
  bool vertical = (style & SBS_VERT) != 0;
  bool known = GetScrollBarInfo(bar, OBJID_CLIENT, &info);
  bool enabled = IsWindowEnabled(bar) && known && !(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
  int arrow = known ? info.dxyLineButton : (vertical ? r.right : r.bottom);
  ScrollBar(dc, r, vertical, arrow, known ? info.xyThumbTop : 0, known ? info.xyThumbBottom : 0, enabled, theme);
}

void PaintFieldFrame(HWND field, const Theme& theme, bool focused) {
  RECT window;
  GetWindowRect(field, &window);
  POINT clientOrigin = {0, 0};
  ClientToScreen(field, &clientOrigin);
  int left = clientOrigin.x - window.left;
  int top = clientOrigin.y - window.top;
  int thickness = std::min(left, top);
  if (thickness <= 0) return;
  HDC dc = GetWindowDC(field);
  if (!dc) return;
  RECT ring = {0, 0, window.right - window.left, window.bottom - window.top};
  COLORREF edge = focused ? theme.Colour(SkinColour::Accent) : theme.Colour(SkinColour::FieldBorder);
  Outline(dc, ring, edge, 1, 0);
  InflateRect(&ring, -1, -1);
  Outline(dc, ring, theme.Colour(SkinColour::Field), thickness - 1, 0);
  ReleaseDC(field, dc);
}

void PaintClientFrame(HWND field, const Theme& theme, bool focused) {
  POINT origin = {0, 0};
  ClientToScreen(field, &origin);
  RECT window;
  GetWindowRect(field, &window);
  if (origin.x != window.left || origin.y != window.top) return;  // the frame is non-client
  RECT client;
  GetClientRect(field, &client);
  HDC dc = GetDC(field);
  if (!dc) return;
  Outline(dc, client, focused ? theme.Colour(SkinColour::Accent) : theme.Colour(SkinColour::FieldBorder), 1, 0);
  ReleaseDC(field, dc);
}

void PaintWindowScrollBars(HWND window, const Theme& theme) {
  LONG style = GetWindowLongA(window, GWL_STYLE);
  if (!(style & (WS_VSCROLL | WS_HSCROLL))) return;
  RECT frame;
  GetWindowRect(window, &frame);
  HDC dc = nullptr;
  RECT bars[2] = {};
  int shown = 0;
  for (LONG object : {static_cast<LONG>(OBJID_VSCROLL), static_cast<LONG>(OBJID_HSCROLL)}) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(window, object, &info)) continue;
    if (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) continue;
    RECT bar = info.rcScrollBar;
    OffsetRect(&bar, -frame.left, -frame.top);
    if (bar.right <= bar.left || bar.bottom <= bar.top) continue;
    if (!dc) dc = GetWindowDC(window);
    if (!dc) return;
    bool enabled = IsWindowEnabled(window) && !(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    ScrollBar(dc, bar, object == static_cast<LONG>(OBJID_VSCROLL), info.dxyLineButton, info.xyThumbTop,
              info.xyThumbBottom, enabled, theme);
    bars[shown++] = bar;
  }
  if (shown == 2) {
    // The square where the two bars meet.
    RECT corner = {bars[0].left, bars[1].top, bars[0].right, bars[1].bottom};
    Fill(dc, corner, theme.Colour(SkinColour::ScrollTrack));
  }
  if (dc) ReleaseDC(window, dc);
}
