#include "tests/windows/support/main_window_suite.h"

#include <commctrl.h>

#include <memory>

#include "net/pack_client.h"
#include "shell/program_state.h"
#include "ui/main_window.h"

HWND MainWindowSuite::main_ = nullptr;

void MainWindowSuite::SetUpTestSuite() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  g_client = std::make_unique<PackClient>();
  main_ = LoadMainWindow(GetModuleHandleA(nullptr));
}

void MainWindowSuite::TearDownTestSuite() {
  if (main_) DestroyWindow(main_);
  main_ = nullptr;
  g_client.reset();
}
