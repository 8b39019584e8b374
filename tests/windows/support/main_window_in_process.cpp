#include "tests/windows/support/main_window_in_process.h"

#include <commctrl.h>

#include <memory>

#include "net/pack_client.h"
#include "shell/program_state.h"
#include "ui/main_window.h"

HWND OpenMainWindowInProcess() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  g_client = std::make_unique<PackClient>();
  return LoadMainWindow(GetModuleHandleA(nullptr));
}

void CloseMainWindowInProcess(HWND main) {
  if (main) DestroyWindow(main);
  g_client.reset();
}
