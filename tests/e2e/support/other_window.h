// A window of the test program itself with an edit box: "another program"
// that the user works in while SMS arrive. The test pumps its messages while
// it waits (WaitPumping), as the other program would.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/pump_and_capture.h"

class OtherWindow {
 public:
  OtherWindow() {
    window_ = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 220, 120, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 40, 200, 24,
                            window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~OtherWindow() { DestroyWindow(window_); }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND Window() const { return window_; }
  HWND Edit() const { return edit_; }
  // The edit's text; ASCII only (what the tests type).
  std::string Text() const {
    wchar_t text[256] = {};
    GetWindowTextW(edit_, text, 256);
    std::string ascii;
    for (const wchar_t* c = text; *c; ++c) ascii.push_back(static_cast<char>(*c));
    return ascii;
  }
  bool InFront() const { return GetForegroundWindow() == window_; }
  template <typename Predicate>
  bool WaitPumping(Predicate predicate, int seconds = 30) {
    return PumpUntil(predicate, seconds);
  }

 private:
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
};
