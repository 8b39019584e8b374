// Texts of controls are taken with the count of bytes the control copied,
// not with the length it reported first: the length may be more than the
// text (the system documents it as an upper bound where ANSI and Unicode
// meet), and the bytes past the text would be zeros reaching the digest and
// the settings file.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "ui/control_text.h"

namespace {

constexpr UINT_PTR kOverstating = 1;
constexpr LRESULT kSlack = 16;

// Reports every text length kSlack bytes longer than it is.
LRESULT CALLBACK Overstate(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  LRESULT result = DefSubclassProc(control, message, wParam, lParam);
  bool length = message == WM_GETTEXTLENGTH || message == LB_GETTEXTLEN || message == CB_GETLBTEXTLEN;
  return length && result >= 0 ? result + kSlack : result;
}

HWND Make(const char* className, DWORD style) {
  HWND control = CreateWindowExA(0, className, "", WS_POPUP | style, 0, 0, 200, 120, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  SetWindowSubclass(control, Overstate, kOverstating, 0);
  return control;
}

struct Case {
  const char* what;
  std::string text;
};

const Case kCases[] = {
    {"ASCII", "bob"},
    {"GBK", "墨隼验证码"},
    {"one character", "a"},
};

TEST(ControlText, EachTextIsWhatTheControlCopiedWhenItsLengthOverstates) {
  HWND edit = Make("EDIT", ES_AUTOHSCROLL);
  HWND list = Make("LISTBOX", 0);
  HWND combo = Make("COMBOBOX", CBS_DROPDOWNLIST);
  ASSERT_TRUE(edit && list && combo);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetWindowTextA(edit, c.text.c_str());
    ASSERT_EQ(GetWindowTextLengthA(edit), static_cast<int>(c.text.size() + kSlack));
    EXPECT_EQ(WindowText(edit), c.text);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
    EXPECT_EQ(ListBoxItemText(list, 0), c.text);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
    EXPECT_EQ(ComboItemText(combo, 0), c.text);
  }
  // Nothing there: empty, whatever the length says.
  SetWindowTextA(edit, "");
  EXPECT_EQ(WindowText(edit), "");
  EXPECT_EQ(ListBoxItemText(list, 5), "");
  EXPECT_EQ(WindowText(nullptr), "");
  for (HWND control : {edit, list, combo}) DestroyWindow(control);
}

}  // namespace
