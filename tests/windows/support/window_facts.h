// What the layout tests read of a window: its text, its class and its place
// in another window's client area.
#pragma once

#include <windows.h>

#include <string>

std::string WindowTextOf(HWND window);
std::string ClassNameOf(HWND window);
// The window's rectangle in the client coordinates of `in`.
RECT PlaceIn(HWND in, HWND window);
