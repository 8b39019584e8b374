// The files beside the running program: its folder, and the presence test
// that the environment checks share.
#pragma once

#include <string>

// The directory of the program file, without a final backslash.
std::string ProgramDirectory();

// True when FindFirstFileA finds something for the path: a file, or a
// directory of that name.
bool FoundByName(const std::string& path);
