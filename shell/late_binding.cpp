// Outside libraries stay loaded for the life of the process; a module handle
// per library name is kept so every function of one library shares it.
#include "shell/late_binding.h"

#include <windows.h>

#include <map>

#include "net/connection.h"
#include "shell/program_state.h"

namespace {

[[noreturn]] void EndProcessNow() {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
  ExitProcess(static_cast<UINT>(-1));  // not reached: TerminateProcess does not return for its own process
}

}  // namespace

void FatalLibraryError(const std::string& text) {
  static volatile LONG ending = 0;
  if (InterlockedExchange(&ending, 1) != 0) EndProcessNow();
  StopNetworkEvents();
  MessageBoxA(nullptr, text.c_str(), "错误", MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
  ReleaseProgramState();
  EndProcessNow();
}

namespace {

HMODULE LoadSystemLibrary(const char* library) {
  HMODULE module = LoadLibraryExA(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A system without the search flags (Windows 7 before KB2533623) refuses
  // them: there the system directory is named in full.
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
    char directory[MAX_PATH] = {};
    UINT length = GetSystemDirectoryA(directory, MAX_PATH);
    if (length > 0 && length < MAX_PATH) module = LoadLibraryA((std::string(directory) + "\\" + library).c_str());
  }
  return module;
}

void* BindFunction(const char* library, const char* function, bool system) {
  static std::map<std::string, HMODULE> modules;
  HMODULE& module = modules[library];
  if (!module) module = system ? LoadSystemLibrary(library) : LoadLibraryA(library);
  if (!module) FatalLibraryError(std::string("无法加载程序组件 ") + library + "，程序将退出。");
  FARPROC address = GetProcAddress(module, function);
  if (!address) {
    FatalLibraryError(std::string("程序组件 ") + library + " 缺少函数 " + function + "，程序将退出。");
  }
  return reinterpret_cast<void*>(address);
}

}  // namespace

void* BindLibraryFunction(const char* library, const char* function) { return BindFunction(library, function, false); }

void* BindSystemFunction(const char* library, const char* function) { return BindFunction(library, function, true); }
