// The one routine that makes a window's controls from its table.
#include "ui/window_table.h"

#include <commctrl.h>

#include "ui/picture_box.h"

namespace {

struct KindClass {
  const char* className;
  DWORD style;
};

KindClass ClassOf(Kind kind) {
  switch (kind) {
    case Kind::Label:
      return {"STATIC", SS_LEFT | SS_NOTIFY};
    case Kind::TransparentLabel:
      return {"STATIC", SS_LEFT};
    case Kind::GroupBox:
      return {"BUTTON", BS_GROUPBOX};
    case Kind::PictureBox:
    case Kind::PictureButton:
      break;  // made by their own routines
    case Kind::Button:
      return {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
    case Kind::CheckBox:
      return {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP};
    case Kind::ComboList:
      return {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
    case Kind::Edit:
      return {"EDIT", ES_AUTOHSCROLL | WS_TABSTOP};
    case Kind::MultiLineEdit:
      return {"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP};
    case Kind::Password:
      return {"EDIT", ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP};
    case Kind::ListBox:
      // Without LBS_NOINTEGRALHEIGHT a list box shrinks to whole lines.
      return {"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP};
    case Kind::ListView:
      return {WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP};
  }
  return {"STATIC", 0};
}

const ControlSpec* Row(std::span<const ControlSpec> table, int id) {
  for (const ControlSpec& row : table) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace

bool CreateControls(HWND window, std::span<const ControlSpec> table, HFONT font) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
  bool all = true;
  for (const ControlSpec& row : table) {
    int x = row.x;
    int y = row.y;
    HWND parent = window;
    if (const ControlSpec* above = row.parent ? Row(table, row.parent) : nullptr) {
      if (above->kind == Kind::GroupBox) {
        x += above->x;
        y += above->y;
      } else {
        parent = FindControl(window, row.parent);
      }
    }
    HMENU menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id));
    if (row.kind == Kind::PictureBox) {
      if (!CreatePictureBox(parent, row.id, x, y, row.w, row.h, row.faces.normal)) all = false;
      continue;
    }
    if (row.kind == Kind::PictureButton) {
      if (!CreatePictureButton(parent, row.id, x, y, row.w, row.h, row.faces)) all = false;
      continue;
    }
    KindClass kindClass = ClassOf(row.kind);
    int height = row.h;
    // A drop-down list is created with room for its list; the table gives the
    // closed control's height.
    if (row.kind == Kind::ComboList) height = row.h + 200;
    HWND control = CreateWindowExA(row.exStyle, kindClass.className, row.text,
                                   WS_CHILD | WS_VISIBLE | kindClass.style | row.style, x, y, row.w, height,
                                   parent, menu, instance, nullptr);
    if (!control) {
      all = false;
      continue;
    }
    if (font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // New children are linked below their earlier siblings: once all exist,
  // the backgrounds go to the bottom.
  for (const ControlSpec& row : table) {
    if (row.kind != Kind::PictureBox) continue;
    SetWindowPos(FindControl(window, row.id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return all;
}

HWND FindControl(HWND window, int id) {
  if (HWND direct = GetDlgItem(window, id)) return direct;
  // Controls parented by a picture box are one level down.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (HWND inner = GetDlgItem(child, id)) return inner;
  }
  return nullptr;
}
