#include "tests/windows/support/main_window_suite.h"

#include "tests/windows/support/main_window_in_process.h"

HWND MainWindowSuite::main_ = nullptr;

void MainWindowSuite::SetUpTestSuite() {
  main_ = OpenMainWindowInProcess();
}

void MainWindowSuite::TearDownTestSuite() {
  CloseMainWindowInProcess(main_);
  main_ = nullptr;
}
