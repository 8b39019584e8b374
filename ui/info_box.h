// The information box: caption "信息：", one OK button, no icon, modal to the
// program's task; with an owner, modal to that window instead.
#pragma once

#include <windows.h>

#include <string>

void ShowInformationBox(const std::string& text, HWND owner);
