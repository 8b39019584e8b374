#include "env/program_files.h"

#include <windows.h>

std::string ProgramDirectory() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path cut at MAX_PATH is no path: the files beside it are then not found.
  std::string directory(path, length < MAX_PATH ? length : 0);
  size_t slash = directory.rfind('\\');
  return slash == std::string::npos ? std::string() : directory.substr(0, slash);
}

bool FoundByName(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}
