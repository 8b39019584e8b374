#include "ui/control_text.h"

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

std::string ComboItemText(HWND combo, int index) { return ItemText(combo, index, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_ERR); }
