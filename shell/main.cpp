// Program entry: the empty client before any window, MainWindow loaded hidden
// (its creation runs the start-up sequence), the message loop for as long as a
// window of the program exists, and the release at the end.
#include <windows.h>

#include <cstdlib>

#include "net/pack_client.h"
#include "shell/activity_log.h"
#include "shell/program_state.h"
#include "shell/settings_file.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/register_window.h"

namespace {

bool TranslateProgramKeys(const MSG& message) {
  return MainWindowTranslateKey(message) || LoginWindowTranslateKey(message) || RegisterWindowTranslateKey(message);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // No InitCommonControlsEx here: comctl32 is loaded when the first common
  // control is made (ui/common_controls.h), after LoginWindow is shown.
  g_client = std::make_unique<PackClient>();
  // Runs at every end of the program, also an immediate one during start-up.
  std::atexit(ReleaseProgramState);
  OpenActivityLogMirror(SettingsFilePath());
  if (!LoadMainWindow(instance)) return 0;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (TranslateProgramKeys(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
