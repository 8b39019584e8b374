#include "ui/item_draw.h"

#include "common/owners.h"
#include "common/skin_messages.h"
#include "protocol/gbk.h"
#include "ui/control_text.h"

namespace {

UINT SelectionColoursMessage() {
  static const UINT message = RegisterWindowMessageA(kSelectionColoursMessage);
  return message;
}

bool IsCombo(const DRAWITEMSTRUCT& item) { return item.CtlType == ODT_COMBOBOX; }

HBRUSH ItemBrush(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  HWND parent = GetParent(item.hwndItem);
  if (item.itemState & ODS_SELECTED) {
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    auto skin = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, SelectionColoursMessage(), reinterpret_cast<WPARAM>(dc), 0));
    return skin ? skin : GetSysColorBrush(COLOR_HIGHLIGHT);
  }
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  auto answered = reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                        reinterpret_cast<LPARAM>(item.hwndItem)));
  return answered ? answered : GetSysColorBrush(COLOR_WINDOW);
}

}  // namespace

bool DrawItemBackground(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, ItemBrush(item));
  SetBkMode(item.hDC, TRANSPARENT);
  return item.itemID != static_cast<UINT>(-1);
}

std::string ItemText(const DRAWITEMSTRUCT& item) {
  int index = static_cast<int>(item.itemID);
  return IsCombo(item) ? ComboItemText(item.hwndItem, index) : ListBoxItemText(item.hwndItem, index);
}

RECT ItemTextRoom(const DRAWITEMSTRUCT& item) {
  RECT room = item.rcItem;
  room.left += 2;
  room.right -= 2;
  return room;
}

int DrawItemText(HDC dc, const std::string& text, RECT room, COLORREF colour) {
  if (room.right <= room.left || text.empty()) return 0;
  SetTextColor(dc, colour);
  RECT measured = room;
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
  // A text far wider than the room is measured and drawn from a start that
  // surely overflows it (a character takes two bytes at most and a pixel at
  // least), cut at a character: a server's entry may be megabytes, and this
  // runs for every item painted.
  size_t most = static_cast<size_t>(room.right - room.left) * 2 + 16;
  int count = static_cast<int>(text.size() > most ? GbkCutPoint(text, most) : text.size());
  DrawTextA(dc, text.c_str(), count, &measured, format | DT_CALCRECT);
  DrawTextA(dc, text.c_str(), count, &room, format);
  return std::min(measured.right, room.right) - room.left;
}

COLORREF SecondaryTextColour(HDC dc) {
  COLORREF text = GetTextColor(dc);
  COLORREF back = GetBkColor(dc);
  auto mix = [](int a, int b) { return (a * 3 + b * 2) / 5; };
  return RGB(mix(GetRValue(text), GetRValue(back)), mix(GetGValue(text), GetGValue(back)),
             mix(GetBValue(text), GetBValue(back)));
}

void DrawTextItem(const DRAWITEMSTRUCT& item) {
  if (!DrawItemBackground(item)) return;
  SelectedObject font(item.hDC, reinterpret_cast<HGDIOBJ>(SendMessageA(item.hwndItem, WM_GETFONT, 0, 0)));
  DrawItemText(item.hDC, ItemText(item), ItemTextRoom(item), GetTextColor(item.hDC));
}
