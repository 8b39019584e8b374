// MainWindow made inside a Windows test program, as the program makes it:
// the common controls, the empty client, then the program's own
// LoadMainWindow (whose creation runs the start-up sequence). For the tests
// that look at the real window and its controls without a second process.
#pragma once

#include <windows.h>

// The hidden MainWindow, or null.
HWND OpenMainWindowInProcess();
// Destroys the window and releases the client.
void CloseMainWindowInProcess(HWND main);
