#include "tests/windows/support/main_window_in_process.h"

#include <commctrl.h>

#include <memory>

#include "net/pack_client.h"
#include "shell/program_state.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"

HWND OpenMainWindowInProcess() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  g_client = std::make_unique<PackClient>();
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  // The window makes most of its controls from its message loop, once
  // LoginWindow has painted: run the loop until they are all there.
  DWORD deadline = GetTickCount() + 10000;
  while (main && IsWindow(main) && !(MainWindowStateOf(main) && MainWindowStateOf(main)->complete) &&
         static_cast<LONG>(deadline - GetTickCount()) > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return main;
}

void CloseMainWindowInProcess(HWND main) {
  if (main) DestroyWindow(main);
  g_client.reset();
}
