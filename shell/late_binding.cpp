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

void* BindLibraryFunction(const char* library, const char* function) {
  static std::map<std::string, HMODULE> modules;
  HMODULE& module = modules[library];
  if (!module) module = LoadLibraryA(library);
  if (!module) FatalLibraryError(std::string("无法加载程序组件 ") + library + "，程序将退出。");
  FARPROC address = GetProcAddress(module, function);
  if (!address) {
    FatalLibraryError(std::string("程序组件 ") + library + " 缺少函数 " + function + "，程序将退出。");
  }
  return reinterpret_cast<void*>(address);
}
