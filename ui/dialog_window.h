// What LoginWindow and RegisterWindow share: a 400 × 300 borderless window
// centred on the screen, a dialog's memory of the focused control, and the
// text of a field.
#pragma once

#include <windows.h>

#include <string>

constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 300;

// The fields: black text on white.
constexpr COLORREF kFieldText = RGB(0, 0, 0);
constexpr COLORREF kFieldBack = RGB(255, 255, 255);

// Registers the class on first use and creates the window, visible; the
// parameter reaches WM_CREATE as CREATESTRUCT::lpCreateParams.
HWND CreateDialogWindow(const char* className, WNDPROC procedure, HWND owner, DWORD exStyle, void* parameter);

// Like a dialog: on activation the focus returns to the control that last had
// it, at first the window's first field.
void RestoreFocusOnActivate(HWND window, WPARAM state, HWND& remembered, int firstField);

// The text of the window's control with the ID.
std::string FieldText(HWND window, int id);
