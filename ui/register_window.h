// RegisterWindow: the 400 × 300 borderless window owned by MainWindow in
// which the user registers an account. Whatever closes it brings LoginWindow
// back.
#pragma once

#include <windows.h>

// Loads a fresh RegisterWindow, owned by MainWindow, non-modal and visible.
HWND LoadRegisterWindow(HWND owner);
// RegisterWindow while it exists, else null.
HWND RegisterWindowHandle();
