// LoginWindow: the 400 × 300 borderless window owned by MainWindow in which
// the user logs in, or goes on to RegisterWindow (ui/register_window.h).
#pragma once

#include <windows.h>

// Loads LoginWindow, owned by MainWindow, non-modal and visible, its fields
// filled from the settings file. It is created once per run.
HWND LoadLoginWindow(HWND owner);
// LoginWindow while it exists, else null.
HWND LoginWindowHandle();

// Esc in LoginWindow closes it; Enter there moves the focus to the next
// field, as Tab does; Tab and Shift+Tab move it through the fields and
// buttons. True when taken.
bool LoginWindowTranslateKey(const MSG& message);
