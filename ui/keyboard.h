// Keyboard navigation in the client's windows, as in a dialog: Tab and
// Shift+Tab move the focus through a window's controls in the order of its
// control table, and the focus cues (the dotted frame of a focused button)
// stay hidden until the keyboard has moved the focus in that window.
//
// The windows are not dialogs, and the controls that LoginWindow and
// RegisterWindow place on their picture box are one level down, so the
// message loop routes Tab here rather than through IsDialogMessage, which
// would also claim Enter and Esc, whose meanings differ from window to window.
//
// Focus cues follow the system's protocol: WM_UPDATEUISTATE with
// UISF_HIDEFOCUS reaches every control of the window, and each control
// draws accordingly. The message is sent to every control directly, since
// not every system's default window procedure passes it on to children.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "ui/window_table.h"

// The controls of the window that the keyboard can focus, in table order:
// those of a kind that takes the focus, visible and enabled.
std::vector<HWND> TabOrder(HWND window, std::span<const ControlSpec> table);

// The control after `from` in the tab order (before it when backward),
// wrapping around; the first (last) when `from` is not in the order. Null
// when nothing in the window can take the focus.
HWND NextInTabOrder(HWND window, std::span<const ControlSpec> table, HWND from, bool backward);

// Gives the control the focus as the keyboard does: an edit box's whole
// text selected, and the window's focus cues shown from then on.
void FocusByKeyboard(HWND control);

// Tab or Shift+Tab (without Ctrl or Alt) pressed in the window moves the
// focus along the tab order, unless the focused control wants the key
// itself (DLGC_WANTTAB). True when the key was taken.
bool TranslateTabKey(const MSG& message, HWND window, std::span<const ControlSpec> table);

// A window's focus cues hidden (at creation) or shown (once the keyboard is
// used): the window and every control in it are told.
void HideFocusCues(HWND window);
void ShowFocusCues(HWND window);
