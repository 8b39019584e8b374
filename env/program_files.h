// The files beside the running program: its folder, the folder of any path,
// and the presence test that the environment checks share.
//
// Every path here is in the ANSI code page (GBK), read character by
// character: the second byte of a double-byte character may be 0x5C, the
// backslash (淺 is 9C 5C), and is never taken for a separator.
#pragma once

#include <windows.h>

#include <string>

// The directory of the program file, without a final separator: start-up,
// the skin install, the settings file and the log mirror all find the files
// beside the program through it. Empty when the system gives no file name.
std::string ProgramDirectory();

// The same for the file of a loaded module (null: the program), however long
// its path is.
std::string ModuleDirectory(HMODULE module);

// The path up to its last separator ("\" or "/"), without it; empty when the
// path holds none.
std::string DirectoryOf(const std::string& path);

// True when FindFirstFileA finds something for the path: a file, or a
// directory of that name.
bool FoundByName(const std::string& path);
