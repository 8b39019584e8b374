#include "tests/windows/support/test_window.h"

namespace {

std::span<const ControlSpec> g_table;
ControlResources* g_resources = nullptr;

LRESULT CALLBACK TableProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto answer = AnswerFromTables({}, g_table, g_resources, window, message, wParam, lParam)) return *answer;
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND CreateHiddenTestWindow(const char* className, WNDPROC procedure) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

HWND CreateTableTestWindow(const char* className, std::span<const ControlSpec> table, ControlResources& resources) {
  g_table = table;
  g_resources = &resources;
  HWND window = CreateHiddenTestWindow(className, TableProcedure);
  if (window && !CreateControls(window, table, resources)) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}
