// Files around an end-to-end start: the test programs' folder (where the
// build puts the DLLs made for the tests and our SkinH_EL.dll), the system
// directory, and whole-file reads and writes.
#pragma once

#include <windows.h>

#include <string>

// path beside this test program.
std::string BesideTest(const std::string& name);
std::string SystemDirectoryFile(const std::string& name);
// The whole file, or "<none>" when it cannot be read.
std::string ReadWhole(const std::string& path);
bool WriteWhole(const std::string& path, const std::string& bytes);
// The box's caption and text, and whether it shows an icon.
bool BoxHasIcon(HWND box);

class ClientProcess;
// A screenshot of one window (and what lies over it) in build/artifacts/NAME.png,
// cut from a screenshot of the whole screen.
bool ShootWindow(ClientProcess& client, HWND window, const std::string& name);
