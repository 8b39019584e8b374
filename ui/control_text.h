// Texts of controls as GBK bytes: a window's text and the items of list and
// combo boxes, each taken with the length the control reports and cut to
// what it copied. Empty when there is no such control or item. A combo box's
// items are read in Unicode and given in the ANSI code page.
#pragma once

#include <windows.h>

#include <string>

std::string WindowText(HWND window);
std::string ListBoxItemText(HWND listBox, int index);
std::string ComboItemText(HWND combo, int index);
