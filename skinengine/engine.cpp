// SkinH_EL.dll: our skin engine. SkinH_AttachRes parses a skin held in
// memory (copying what it needs inside the call: the caller frees its copy
// right after) and skins the calling thread's windows, those that exist and,
// through a CBT hook on that thread, every window made later.
//
// How a window is skinned: one window procedure in front of the window's
// own (a link in the engine's own window chain, common/window_chain.h, apart
// from the program's chain) that paints over the control's own drawing and
// never changes a style, so every control keeps its class, ID, text and every
// answer it gave before (a check box stays a check box for BM_GETCHECK, a
// default button keeps Enter, a combo box's list keeps its strings). Who
// draws what:
//   - push buttons, check boxes and radio buttons, group boxes, drop-down-list
//     combo boxes and scroll bar controls are painted whole by the engine;
//   - edit boxes, list boxes and a combo box's drop-down list (ComboLBox, a
//     top-level window that child enumeration misses) keep their own client
//     painting, with the skin's colours from their parent's WM_CTLCOLOR*
//     answer and the skin's frame over their non-client area;
//   - a list view's rows and header through custom draw (the header's
//     NM_CUSTOMDRAW reaches the list view, the rows' the list view's parent);
//   - top-level windows of the program's own classes whose background is a
//     system colour, and dialogs (message boxes), get the skin's background;
//   - owner-drawn buttons (the program's picture buttons) and windows of
//     classes the engine does not know draw themselves, untouched;
//   - where the program answers WM_CTLCOLOR* with a brush of its own, or
//     sets its own custom-draw colours, the program's colours win; a text
//     colour it sets with a system brush is kept, on the skin's brush.
//
// Wine's controls also draw outside WM_PAINT (on focus, state, text and
// selection changes): after every message that can make a control draw
// itself, the engine paints it again at once.
//
// Window scroll bars (WS_VSCROLL, WS_HSCROLL) are non-client and the system
// draws them outside WM_NCPAINT too. The engine draws them over after
// WM_NCPAINT and after any message that changed their range, page or
// position; while the user holds an arrow or drags the thumb, the system's
// own tracking loop draws them until the button is released.
//
// Per-window state is the data of the window's link in the engine's chain,
// which frees it when the window is gone and the last call of it has
// returned (a window destroyed inside its own handler, an OK button whose
// click ends its dialog), and also for windows that went without
// WM_NCDESTROY (their thread ended).
//
// Threads: every thread that attaches has its windows skinned, each window
// on its own thread; the theme in force is one for all of them.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "common/skin_messages.h"
#include "common/window_chain.h"
#include "skinengine/draw.h"
#include "skinengine/theme.h"

namespace {

enum class Painter { None, PushButton, CheckBox, GroupBox, DropDownList, ScrollBar, Field, ListView };

struct WindowSkin {
  Painter painter = Painter::None;
  bool host = false;        // answers its children's WM_CTLCOLOR* and list view custom draw
  bool background = false;  // fills its own background with the skin's window colour
  bool hovering = false;
  // An edit box made with WS_BORDER that draws its frame inside its client
  // area (Wine's edit control takes the style off and does so).
  bool clientFrame = false;
  // WM_SETREDRAW FALSE: the program fills the control and draws it once at
  // the end; the engine draws nothing over it meanwhile either.
  bool redrawOff = false;
  SCROLLINFO drawnScroll[2] = {};
  // A list view's colours the program set since it was skinned (a bit per
  // ListViewColour), whatever their value.
  unsigned programColours = 0;
};

// A list view's three colours, as the bits of WindowSkin::programColours.
enum ListViewColour : unsigned { kListText = 1, kListTextBack = 2, kListBack = 4 };

// Changed by SkinH_AttachRes under g_attaching; a theme is never freed, so a
// call under way on any thread keeps the one it began with.
SRWLOCK g_attaching = SRWLOCK_INIT;
std::vector<std::unique_ptr<Theme>> g_themes;  // every theme made; the last is in force
std::atomic<const Theme*> g_theme{nullptr};
std::vector<std::pair<DWORD, HHOOK>> g_hooks;  // one CBT hook per thread that attached

// The skinned windows: the engine's own chain, never the program's, whose
// links the program's controls hold on the same windows.
WindowChain& SkinChain() {
  static WindowChain chain("SkinH_EL.Skin");
  return chain;
}

LRESULT Route(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void FreeSkin(void* skin) { delete static_cast<WindowSkin*>(skin); }

bool ClassIs(HWND window, const char* name) {
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  return lstrcmpiA(className, name) == 0;
}

bool IsSystemBrush(HBRUSH brush) {
  for (int i = 0; i <= COLOR_MENUBAR; ++i) {
    if (brush == GetSysColorBrush(i)) return true;
  }
  return false;
}

Painter PainterFor(HWND window) {
  LONG style = GetWindowLongA(window, GWL_STYLE);
  if (ClassIs(window, "Button")) {
    if (style & (BS_BITMAP | BS_ICON | BS_PUSHLIKE)) return Painter::None;
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        return Painter::PushButton;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return Painter::CheckBox;
      case BS_GROUPBOX:
        return Painter::GroupBox;
      default:  // owner-drawn (the program's picture buttons) and the rest
        return Painter::None;
    }
  }
  if (ClassIs(window, "ComboBox")) {
    // Owner-drawn ones too: the engine draws the frame, the arrow and the
    // face's ground, the owner the face's item (PaintDropDownList).
    bool dropDownList = (style & 3) == CBS_DROPDOWNLIST;
    return dropDownList ? Painter::DropDownList : Painter::None;
  }
  if (ClassIs(window, "Edit") || ClassIs(window, "ListBox") || ClassIs(window, "ComboLBox")) return Painter::Field;
  if (ClassIs(window, "ScrollBar")) return Painter::ScrollBar;
  if (ClassIs(window, WC_LISTVIEWA)) return Painter::ListView;
  return Painter::None;
}

// A control whose colours its parent decides through WM_CTLCOLOR*.
bool AsksParentForColours(HWND window) {
  if (ClassIs(window, "Button")) {
    return (GetWindowLongA(window, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW;
  }
  return ClassIs(window, "Static") || ClassIs(window, "Edit") || ClassIs(window, "ListBox") ||
         ClassIs(window, "ComboBox") || ClassIs(window, "ScrollBar") || ClassIs(window, WC_LISTVIEWA);
}

bool IsProgramTopLevel(HWND window) {
  if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) return false;
  if (ClassIs(window, "#32770")) return true;
  // Only windows of classes the program registered: not the system's own
  // helpers (IME windows, tooltips, drop-down lists).
  auto module = reinterpret_cast<HMODULE>(GetClassLongPtrA(window, GCLP_HMODULE));
  return module == GetModuleHandleA(nullptr);
}

bool HasSystemBackground(HWND window) {
  auto brush = static_cast<ULONG_PTR>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND));
  if (brush >= 1 && brush <= COLOR_MENUBAR + 1) return true;  // COLOR_* + 1
  return brush && IsSystemBrush(reinterpret_cast<HBRUSH>(brush));
}

// Puts the engine's procedure in front of the window's, or finds the one
// already there. Later subclassers (SetWindowSubclass or SetWindowLongPtr)
// go in front of the engine's and reach it as their original; the engine
// never takes its own out.
WindowSkin* EnsureSkin(HWND window) {
  if (!window || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return nullptr;
  auto skin = std::make_unique<WindowSkin>();
  // A combo box asks its list for the face's text in Unicode, whatever its
  // own character set: its list, and so the box too (whose item reads go on
  // to the list), are chained in Unicode (ChainLink::unicode).
  bool wide = ClassIs(window, "ComboLBox") || ClassIs(window, "ComboBox");
  if (SkinChain().Chain(window, Route, skin.get(), FreeSkin, wide)) return skin.release();
  return static_cast<WindowSkin*>(SkinChain().DataOf(window));  // skinned before, or not to be
}

void SkinWindow(HWND window) {
  Painter painter = PainterFor(window);
  bool topLevel = IsProgramTopLevel(window);
  if (painter != Painter::None || topLevel) {
    if (WindowSkin* skin = EnsureSkin(window)) {
      skin->painter = painter;
      skin->host = skin->host || topLevel;
      skin->background = topLevel && !ClassIs(window, "#32770") && HasSystemBackground(window);
      if (ClassIs(window, "Edit") && (GetWindowLongA(window, GWL_STYLE) & WS_BORDER)) skin->clientFrame = true;
    }
  }
  if ((GetWindowLongA(window, GWL_STYLE) & WS_CHILD) && AsksParentForColours(window)) {
    if (WindowSkin* parent = EnsureSkin(GetParent(window))) parent->host = true;
  }
}

BOOL CALLBACK SkinChild(HWND window, LPARAM) {
  SkinWindow(window);
  return TRUE;
}

BOOL CALLBACK SkinTree(HWND window, LPARAM) {
  SkinWindow(window);
  EnumChildWindows(window, SkinChild, 0);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    if (g_theme) SkinWindow(reinterpret_cast<HWND>(wParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Repaint(HWND window) {
  if (!IsWindow(window) || !IsWindowVisible(window)) return;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

// Messages after which a control may have drawn itself outside WM_PAINT.
// (A font set without redraw, or a new size, only invalidates.)
bool MayDrawItself(UINT message, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT:
      return lParam != 0;
    case WM_SETTEXT: case WM_ENABLE: case WM_SETFOCUS: case WM_KILLFOCUS:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_CAPTURECHANGED:
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYUP: case WM_CHAR: case WM_MOUSEWHEEL:
    case WM_UPDATEUISTATE: case WM_CHANGEUISTATE: case WM_COMMAND: case WM_TIMER:
    case WM_SYSCOLORCHANGE:
    case BM_SETSTATE: case BM_SETCHECK: case BM_SETSTYLE: case BM_CLICK:
    case CB_SETCURSEL: case CB_SHOWDROPDOWN: case CB_RESETCONTENT: case CB_SELECTSTRING:
    case CB_DELETESTRING: case CB_SETITEMHEIGHT:
    case SBM_SETPOS: case SBM_SETRANGE: case SBM_SETRANGEREDRAW: case SBM_SETSCROLLINFO:
    case SBM_ENABLE_ARROWS:
      return true;
    default:
      return false;
  }
}

void PaintWith(HWND window, HDC dc, const WindowSkin& skin, const Theme& theme) {
  ButtonLook look{skin.hovering};
  switch (skin.painter) {
    case Painter::PushButton:
      PaintBuffered(window, dc, [&](HDC into) { PaintPushButton(window, into, theme, look); });
      break;
    case Painter::CheckBox:
      PaintBuffered(window, dc, [&](HDC into) { PaintCheckBox(window, into, theme, look); });
      break;
    case Painter::DropDownList:
      PaintBuffered(window, dc, [&](HDC into) { PaintDropDownList(window, into, theme, look); });
      break;
    case Painter::ScrollBar:
      PaintBuffered(window, dc, [&](HDC into) { PaintScrollBarControl(window, into, theme); });
      break;
    case Painter::GroupBox:
      // Directly: the group's interior is clipped around its siblings.
      PaintGroupBox(window, dc, theme);
      break;
    default:
      break;
  }
}

bool PaintsWhole(Painter painter) {
  return painter == Painter::PushButton || painter == Painter::CheckBox || painter == Painter::GroupBox ||
         painter == Painter::DropDownList || painter == Painter::ScrollBar;
}

void TrackLeave(HWND window) {
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = window;
  TrackMouseEvent(&track);
}

bool ScrollChanged(HWND window, WindowSkin& skin) {
  LONG style = GetWindowLongA(window, GWL_STYLE);
  bool changed = false;
  const int bars[2] = {SB_VERT, SB_HORZ};
  const LONG flags[2] = {WS_VSCROLL, WS_HSCROLL};
  for (int i = 0; i < 2; ++i) {
    SCROLLINFO now = {};
    now.cbSize = sizeof now;
    now.fMask = SIF_ALL;
    if (!(style & flags[i]) || !GetScrollInfo(window, bars[i], &now)) now = {};
    SCROLLINFO& was = skin.drawnScroll[i];
    if (now.nMin != was.nMin || now.nMax != was.nMax || now.nPage != was.nPage || now.nPos != was.nPos ||
        now.nTrackPos != was.nTrackPos || now.cbSize != was.cbSize) {
      changed = true;
      was = now;
    }
  }
  return changed;
}

// ---- answers as the parent of controls

LRESULT AnswerColour(UINT message, HDC dc, LRESULT programs, const Theme& theme) {
  auto brush = reinterpret_cast<HBRUSH>(programs);
  if (brush && !IsSystemBrush(brush)) return programs;  // the program's own colour wins
  bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  COLORREF text = GetTextColor(dc);
  if (text == GetSysColor(COLOR_WINDOWTEXT) || text == GetSysColor(COLOR_BTNTEXT)) {
    SetTextColor(dc, theme.Colour(field ? SkinColour::FieldText : SkinColour::WindowText));
  }
  SetBkColor(dc, theme.Colour(field ? SkinColour::Field : SkinColour::Window));
  return reinterpret_cast<LRESULT>(field ? theme.field.get() : theme.window.get());
}

// A list view colour the program set (LVM_SETTEXTCOLOR, LVM_SETTEXTBKCOLOR,
// LVM_SETBKCOLOR) rather than the system's default. The program's colours
// are kept even when one equals a system colour (white rows are the
// program's choice, not the skin's to stripe); a colour set before the skin
// came counts as the program's when it differs from the system's.
bool ProgramsOwn(HWND list, ListViewColour which, COLORREF colour, int systemColour) {
  auto* skin = static_cast<const WindowSkin*>(SkinChain().DataOf(list));
  if (skin && (skin->programColours & which)) return true;
  return colour != GetSysColor(systemColour) && colour != CLR_DEFAULT && colour != CLR_NONE;
}

// Notes a colour the program sets on a skinned list view; CLR_DEFAULT gives
// it back to the skin.
void NoteProgramColour(UINT message, LPARAM lParam, WindowSkin& skin) {
  unsigned which = message == LVM_SETTEXTCOLOR   ? kListText
                   : message == LVM_SETTEXTBKCOLOR ? kListTextBack
                   : message == LVM_SETBKCOLOR     ? kListBack
                                                   : 0;
  if (!which) return;
  auto colour = static_cast<COLORREF>(lParam);
  if (colour == CLR_DEFAULT) {
    skin.programColours &= ~which;
  } else {
    skin.programColours |= which;
  }
}

LRESULT AnswerRowDraw(NMLVCUSTOMDRAW& draw, const Theme& theme) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      HWND list = draw.nmcd.hdr.hwndFrom;
      int item = static_cast<int>(draw.nmcd.dwItemSpec);
      bool selected = (SendMessageA(list, LVM_GETITEMSTATE, item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
      if (selected) {
        draw.clrText = theme.Colour(SkinColour::SelectionText);
        draw.clrTextBk = theme.Colour(SkinColour::Selection);
        draw.nmcd.uItemState &= ~CDIS_SELECTED;  // the list view then draws these colours
        return CDRF_NEWFONT;
      }
      // The rows' colours the program gave the list view win.
      auto text = static_cast<COLORREF>(SendMessageA(list, LVM_GETTEXTCOLOR, 0, 0));
      auto back = static_cast<COLORREF>(SendMessageA(list, LVM_GETTEXTBKCOLOR, 0, 0));
      if (!ProgramsOwn(list, kListText, text, COLOR_WINDOWTEXT)) draw.clrText = theme.Colour(SkinColour::FieldText);
      if (!ProgramsOwn(list, kListTextBack, back, COLOR_WINDOW)) {
        bool striped = theme.Metric(SkinMetric::StripedRows) && (item & 1);
        draw.clrTextBk = theme.Colour(striped ? SkinColour::RowAlternate : SkinColour::Field);
      }
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

bool IsSkinnedListView(HWND window) {
  auto* skin = static_cast<const WindowSkin*>(SkinChain().DataOf(window));
  return skin && skin->painter == Painter::ListView;
}

// ---- the list view's header, drawn through the custom draw it sends the list view

void DrawHeaderRest(HWND header, HDC dc, const Theme& theme) {
  RECT client;
  GetClientRect(header, &client);
  LONG right = 0;
  int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    RECT item = {};
    if (SendMessageA(header, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item))) right = std::max(right, item.right);
  }
  RECT rest = {right, 0, client.right, client.bottom};
  if (rest.right <= rest.left) return;
  SetDCBrushColor(dc, theme.Colour(SkinColour::Header));
  FillRect(dc, &rest, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  RECT line = {rest.left, rest.bottom - 1, rest.right, rest.bottom};
  SetDCBrushColor(dc, theme.Colour(SkinColour::Accent));
  FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void DrawHeaderItem(const NMCUSTOMDRAW& draw, const Theme& theme) {
  HWND header = draw.hdr.hwndFrom;
  HDC dc = draw.hdc;
  RECT r = draw.rc;
  bool pressed = (draw.uItemState & CDIS_SELECTED) != 0;
  COLORREF face = theme.Colour(SkinColour::Header);
  if (pressed) face = RGB(GetRValue(face) * 85 / 100, GetGValue(face) * 85 / 100, GetBValue(face) * 85 / 100);
  HBRUSH dcBrush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
  SetDCBrushColor(dc, face);
  FillRect(dc, &r, dcBrush);
  RECT line = {r.left, r.bottom - 1, r.right, r.bottom};
  SetDCBrushColor(dc, theme.Colour(SkinColour::Accent));
  FillRect(dc, &line, dcBrush);
  RECT divider = {r.right - 1, r.top + 4, r.right, r.bottom - 4};
  SetDCBrushColor(dc, theme.Colour(SkinColour::GroupLine));
  FillRect(dc, &divider, dcBrush);

  char text[260] = {};
  HDITEMA item = {};
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(header, HDM_GETITEMA, draw.dwItemSpec, reinterpret_cast<LPARAM>(&item));
  UINT align = (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
               : (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                                                          : DT_LEFT;
  RECT textRect = r;
  InflateRect(&textRect, -6, 0);
  if (pressed) OffsetRect(&textRect, 1, 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, theme.Colour(SkinColour::HeaderText));
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(header, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  DrawTextA(dc, text, -1, &textRect, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

LRESULT AnswerHeaderDraw(NMCUSTOMDRAW& draw, const Theme& theme) {
  switch (draw.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
      DrawHeaderItem(draw, theme);
      return CDRF_SKIPDEFAULT;
    case CDDS_POSTPAINT:
      DrawHeaderRest(draw.hdr.hwndFrom, draw.hdc, theme);
      return CDRF_DODEFAULT;
    default:
      return CDRF_DODEFAULT;
  }
}

// ---- the subclass: one route per kind of window, and Route to choose

// As the parent of controls: their WM_CTLCOLOR* answers and a skinned list
// view's row custom draw. Empty for every other message.
std::optional<LRESULT> RouteHost(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 const Theme& theme) {
  static const UINT selectionColours = RegisterWindowMessageA(kSelectionColoursMessage);
  if (message == selectionColours && selectionColours) {
    // An item the program draws, selected: the skin's selection colours.
    auto dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, theme.Colour(SkinColour::SelectionText));
    SetBkColor(dc, theme.Colour(SkinColour::Selection));
    return reinterpret_cast<LRESULT>(theme.selection.get());
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    LRESULT programs = CallNext(link, window, message, wParam, lParam);
    return AnswerColour(message, reinterpret_cast<HDC>(wParam), programs, theme);
  }
  if (message != WM_NOTIFY) return std::nullopt;
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header || header->code != static_cast<UINT>(NM_CUSTOMDRAW) || !IsSkinnedListView(header->hwndFrom)) {
    return std::nullopt;
  }
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
  COLORREF text = draw->clrText;
  COLORREF back = draw->clrTextBk;
  LRESULT programs = CallNext(link, window, message, wParam, lParam);
  // The program's own custom draw, or colours it set, win.
  if (programs != CDRF_DODEFAULT || draw->clrText != text || draw->clrTextBk != back) return programs;
  return AnswerRowDraw(*draw, theme);
}

// WM_SETREDRAW TRUE ends a hold: what was held back is drawn again.
LRESULT RouteSetRedraw(ChainLink& link, HWND window, WPARAM wParam, LPARAM lParam, WindowSkin& skin,
                       const Theme& theme) {
  LRESULT result = CallNext(link, window, WM_SETREDRAW, wParam, lParam);
  skin.redrawOff = !wParam;
  if (wParam && !link.gone && skin.painter != Painter::None && IsWindowVisible(window)) {
    if (PaintsWhole(skin.painter)) InvalidateRect(window, nullptr, FALSE);
    if (skin.painter == Painter::Field || skin.painter == Painter::ListView) {
      ScrollChanged(window, skin);
      PaintWindowScrollBars(window, theme);
    }
  }
  return result;
}

// A list view's own messages: its header's custom draw and its background.
// Empty for every other message.
std::optional<LRESULT> RouteListViewOwn(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        const Theme& theme) {
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == static_cast<UINT>(NM_CUSTOMDRAW) &&
        header->hwndFrom == reinterpret_cast<HWND>(SendMessageA(window, LVM_GETHEADER, 0, 0))) {
      LRESULT own = CallNext(link, window, message, wParam, lParam);
      if (own != CDRF_DODEFAULT) return own;
      return AnswerHeaderDraw(*reinterpret_cast<NMCUSTOMDRAW*>(lParam), theme);
    }
  }
  NoteProgramColour(message, lParam, *static_cast<WindowSkin*>(link.data));
  if (message == WM_ERASEBKGND &&
      !ProgramsOwn(window, kListBack, static_cast<COLORREF>(SendMessageA(window, LVM_GETBKCOLOR, 0, 0)),
                   COLOR_WINDOW)) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, theme.field.get());
    return 1;
  }
  return std::nullopt;
}

// Edit boxes, list boxes, drop-down lists and list views paint their own
// client area; the engine draws their frame and window scroll bars over.
LRESULT RouteField(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam, WindowSkin& skin,
                   const Theme& theme) {
  if (skin.painter == Painter::ListView) {
    if (auto answer = RouteListViewOwn(link, window, message, wParam, lParam, theme)) return *answer;
  }
  LRESULT result = CallNext(link, window, message, wParam, lParam);
  // Hidden or held: nothing is on the screen to draw over (a drop-down
  // list being filled, a log between the two WM_SETREDRAWs of a drain).
  if (link.gone || skin.redrawOff || !IsWindowVisible(window)) return result;
  if (skin.clientFrame && (message == WM_PAINT || message == WM_SETFOCUS || message == WM_KILLFOCUS ||
                           message == WM_ENABLE || message == WM_SIZE)) {
    PaintClientFrame(window, theme, GetFocus() == window);
  }
  if (message == WM_NCPAINT || message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_ENABLE) {
    PaintFieldFrame(window, theme, GetFocus() == window);
    ScrollChanged(window, skin);
    PaintWindowScrollBars(window, theme);
  } else if (message != WM_NCDESTROY && message != WM_DESTROY && ScrollChanged(window, skin)) {
    PaintWindowScrollBars(window, theme);
  }
  return result;
}

// Buttons, check boxes, group boxes, drop-down-list combo boxes and scroll
// bar controls: the engine paints them whole, and again after anything that
// made them draw themselves.
LRESULT RoutePaintedWhole(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          WindowSkin& skin, const Theme& theme) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the painter covers the control
    case WM_PAINT: {
      if (wParam) {
        PaintWith(window, reinterpret_cast<HDC>(wParam), skin, theme);
        return 0;
      }
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (dc) PaintWith(window, dc, skin, theme);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      PaintWith(window, reinterpret_cast<HDC>(wParam), skin, theme);
      return 0;
    case WM_MOUSEMOVE: {
      LRESULT result = CallNext(link, window, message, wParam, lParam);
      if (!skin.hovering && !link.gone) {
        skin.hovering = true;
        TrackLeave(window);
        Repaint(window);
      }
      return result;
    }
    case WM_MOUSELEAVE: {
      LRESULT result = CallNext(link, window, message, wParam, lParam);
      skin.hovering = false;
      if (!link.gone) Repaint(window);
      return result;
    }
    default: {
      LRESULT result = CallNext(link, window, message, wParam, lParam);
      if (!link.gone && !skin.redrawOff && MayDrawItself(message, lParam)) Repaint(window);
      return result;
    }
  }
}

LRESULT Route(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowSkin& skin = *static_cast<WindowSkin*>(link.data);
  const Theme* theme = g_theme;
  if (!theme || link.gone) return CallNext(link, window, message, wParam, lParam);
  if (skin.host) {
    if (auto answer = RouteHost(link, window, message, wParam, lParam, *theme)) return *answer;
  }
  if (message == WM_SETREDRAW) return RouteSetRedraw(link, window, wParam, lParam, skin, *theme);
  if (skin.background && message == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, theme->window.get());
    return 1;
  }
  if (skin.painter == Painter::Field || skin.painter == Painter::ListView) {
    return RouteField(link, window, message, wParam, lParam, skin, *theme);
  }
  if (PaintsWhole(skin.painter)) return RoutePaintedWhole(link, window, message, wParam, lParam, skin, *theme);
  return CallNext(link, window, message, wParam, lParam);
}

std::unique_ptr<Theme> MakeTheme(const Skin& skin) {
  auto theme = std::make_unique<Theme>();
  theme->skin = skin;
  theme->window.reset(CreateSolidBrush(theme->Colour(SkinColour::Window)));
  theme->field.reset(CreateSolidBrush(theme->Colour(SkinColour::Field)));
  theme->selection.reset(CreateSolidBrush(theme->Colour(SkinColour::Selection)));
  return theme;
}

}  // namespace

// The text is a key for protected skins (ours are not) and the three numbers
// are reserved; both are ignored. Returns 1 when the skin was applied, 0 when
// it was refused (malformed, cut short, or no data), leaving everything as
// it was. Called on the thread whose windows are to be skinned.
extern "C" int __stdcall SkinH_AttachRes(const unsigned char* data, unsigned length, const char* key, int hue,
                                         int saturation, int brightness) {
  (void)key;
  (void)hue;
  (void)saturation;
  (void)brightness;
  Skin skin;
  if (!ParseSkin(data, length, skin)) return 0;
  DWORD thread = GetCurrentThreadId();
  // Not held while the windows are skinned: they may attach again from
  // inside their handlers.
  AcquireSRWLockExclusive(&g_attaching);
  g_themes.push_back(MakeTheme(skin));
  g_theme = g_themes.back().get();
  bool hooked = std::any_of(g_hooks.begin(), g_hooks.end(), [&](const auto& h) { return h.first == thread; });
  if (!hooked) {
    HHOOK hook = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, thread);
    if (hook) g_hooks.emplace_back(thread, hook);
  }
  ReleaseSRWLockExclusive(&g_attaching);
  EnumThreadWindows(thread, SkinTree, 0);
  return 1;
}
