#include "ui/control_text.h"

#include <algorithm>

namespace {

// LB_ and CB_ share the shape: a length message, then a copy message that
// answers the count copied or an error.
std::string ItemText(HWND control, int index, UINT lengthMessage, UINT textMessage, LRESULT error) {
  if (!control) return {};
  LRESULT length = SendMessageA(control, lengthMessage, index, 0);
  if (length == error || length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  LRESULT copied = SendMessageA(control, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == error || copied < 0 || copied > length ? 0 : static_cast<size_t>(copied));
  return text;
}

}  // namespace

std::string WindowText(HWND window) {
  int length = window ? GetWindowTextLengthA(window) : 0;
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // The length asked first may be more than the text: keep what was copied.
  int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

std::string ListBoxItemText(HWND listBox, int index) {
  return ItemText(listBox, index, LB_GETTEXTLEN, LB_GETTEXT, LB_ERR);
}

std::string ComboItemText(HWND combo, int index) {
  // In Unicode, then to the ANSI code page as an ANSI read would give it:
  // under the skin engine the combo box's list is chained in Unicode, and an
  // ANSI read of an item over 511 characters would overrun the stack (see
  // ChainLink::unicode in common/window_chain.h).
  if (!combo) return {};
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR || length < 0) return {};
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  LRESULT copied = SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(wide.data()));
  if (copied == CB_ERR || copied <= 0 || copied > length) return {};
  int count = static_cast<int>(copied);
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(std::max(bytes, 0)), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), count, text.data(), bytes, nullptr, nullptr);
  return text;
}
