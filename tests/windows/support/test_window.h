// A hidden top-level window of the test's own class, for tests that need a
// window procedure of their own on this thread's message queue.
#pragma once

#include <windows.h>

// Registers the class on first use; the window is a 10 × 10 popup, not shown.
HWND CreateHiddenTestWindow(const char* className, WNDPROC procedure);
