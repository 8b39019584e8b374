// LoginWindow and RegisterWindow: the two 400 × 300 borderless windows owned
// by MainWindow in which the user logs in or registers an account.
#pragma once

#include <windows.h>

// Loads LoginWindow, owned by MainWindow, non-modal and visible, its fields
// filled from the settings file. It is created once per run.
HWND LoadLoginWindow(HWND owner);
// LoginWindow while it exists, else null.
HWND LoginWindowHandle();

// Loads a fresh RegisterWindow, owned by MainWindow, non-modal and visible.
HWND LoadRegisterWindow(HWND owner);
HWND RegisterWindowHandle();

// Esc in LoginWindow closes it; Enter there moves the focus to the next
// field. RegisterWindow gives neither key a meaning. True when taken.
bool LoginWindowTranslateKey(const MSG& message);
