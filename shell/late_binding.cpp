// Outside libraries stay loaded for the life of the process; a module handle
// per library name is kept so every function of one library shares it.
#include "shell/late_binding.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

[[noreturn]] void FatalLibraryError(const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), "错误", MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
  // exit, not ExitProcess: the end-of-program release is an atexit handler.
  std::exit(-1);
}

}  // namespace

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
