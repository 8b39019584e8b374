// A hidden top-level window of the test's own class, for tests that need a
// window procedure of their own on this thread's message queue.
#pragma once

#include <windows.h>

#include <span>

#include "ui/window_table.h"

// Registers the class on first use; the window is a 10 × 10 popup, not shown.
HWND CreateHiddenTestWindow(const char* className, WNDPROC procedure);

// A hidden test window whose controls are made from the table, their colours
// and brushes answered from it (no reactions). One such window at a time.
HWND CreateTableTestWindow(const char* className, std::span<const ControlSpec> table, ControlResources& resources);
