#include "tests/windows/support/main_window_in_process.h"

#include <commctrl.h>

#include <memory>

#include "net/pack_client.h"
#include "shell/program_state.h"
#include "tests/support/pump_and_capture.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"

HWND OpenMainWindowInProcess() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  g_client = std::make_unique<PackClient>();
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  // The window makes most of its controls from its message loop, once
  // LoginWindow has painted: run the loop until they are all there.
  PumpUntil([&] { return !main || !IsWindow(main) || (MainWindowStateOf(main) && MainWindowStateOf(main)->complete); });
  return main;
}

void CloseMainWindowInProcess(HWND main) {
  if (main) DestroyWindow(main);
  g_client.reset();
}
