// Tab order from the control table, focus moves by keyboard, and the focus
// cues of a window.
#include "ui/keyboard.h"

#include <algorithm>

namespace {

BOOL CALLBACK TellControl(HWND control, LPARAM state) {
  SendMessageA(control, WM_UPDATEUISTATE, static_cast<WPARAM>(state), 0);
  return TRUE;
}

// EnumChildWindows reaches the controls on a picture box as well.
void TellEveryControl(HWND window, WPARAM state) {
  if (!window) return;
  SendMessageA(window, WM_UPDATEUISTATE, state, 0);
  EnumChildWindows(window, TellControl, static_cast<LPARAM>(state));
}

}  // namespace

std::vector<HWND> TabOrder(HWND window, std::span<const ControlSpec> table) {
  std::vector<HWND> order;
  for (const ControlSpec& row : table) {
    if (!KindOf(row.kind).takesFocus) continue;
    HWND control = FindControl(window, row.id);
    // IsWindowVisible also sees a hidden picture box the control lies on.
    if (control && IsWindowVisible(control) && IsWindowEnabled(control)) order.push_back(control);
  }
  return order;
}

HWND NextInTabOrder(HWND window, std::span<const ControlSpec> table, HWND from, bool backward) {
  std::vector<HWND> order = TabOrder(window, table);
  if (order.empty()) return nullptr;
  // The focus may be inside a control (the field of a combo box).
  auto at = std::find_if(order.begin(), order.end(),
                         [from](HWND control) { return control == from || IsChild(control, from); });
  if (at == order.end()) return backward ? order.back() : order.front();
  size_t index = static_cast<size_t>(at - order.begin());
  size_t count = order.size();
  return order[backward ? (index + count - 1) % count : (index + 1) % count];
}

void FocusByKeyboard(HWND control) {
  if (!control) return;
  // Shown first, so that the control draws its cue as it takes the focus.
  ShowFocusCues(GetAncestor(control, GA_ROOT));
  SetFocus(control);
  if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
}

bool TranslateTabKey(const MSG& message, HWND window, std::span<const ControlSpec> table) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || !window) return false;
  if (message.hwnd != window && GetAncestor(message.hwnd, GA_ROOT) != window) return false;
  if ((GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return false;
  // Asked without the message: given one, an edit box takes itself to be in
  // a dialog and from then on sends dialog messages (DM_GETDEFID) to its
  // parent, which is no dialog.
  if (message.hwnd != window && (SendMessageA(message.hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB)) return false;
  bool backward = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  FocusByKeyboard(NextInTabOrder(window, table, message.hwnd, backward));
  return true;
}

void HideFocusCues(HWND window) { TellEveryControl(window, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL)); }

void ShowFocusCues(HWND window) { TellEveryControl(window, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS)); }
