// RegisterWindow: the 400 × 300 borderless window owned by MainWindow in
// which the user registers an account. Whatever closes it brings LoginWindow
// back.
#pragma once

#include <windows.h>

// Loads a fresh RegisterWindow, owned by MainWindow, non-modal and visible.
HWND LoadRegisterWindow(HWND owner);
// RegisterWindow while it exists, else null.
HWND RegisterWindowHandle();

// Tab and Shift+Tab in RegisterWindow move the focus through its fields and
// buttons; Enter and Esc mean nothing there. True when taken.
bool RegisterWindowTranslateKey(const MSG& message);
