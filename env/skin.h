// The skin: the engine SkinH_EL.dll written beside the program when no file
// of that name is there, then one of the program's 33 skins handed to it.
#pragma once

#include <windows.h>

// Writes the engine's embedded file image beside the program, hidden, unless
// a file (or anything) of that name is there already; an existing file is
// used whatever it holds. Failures are not reported: the engine's binding
// then ends the program with the fatal library error.
void InstallSkinEngine();

// Installs the engine and hands it a copy of skin number (1 to 33) through
// SkinH_AttachRes; any other number hands it no data and length 0.
void ApplySkin(int number);

// What marks a freshly written engine file: SetFileAttributesA unless a test
// records the call here (under Wine every file reads back as archive, so the
// attributes asked for are seen only in the call); null puts it back.
using FileAttributeSetter = BOOL(WINAPI*)(const char* path, DWORD attributes);
void SetSkinEngineAttributeSetter(FileAttributeSetter setter);
