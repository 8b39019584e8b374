// Program entry: the empty client before any window, MainWindow loaded hidden
// (its creation runs the start-up sequence), the message loop for as long as a
// window of the program exists, and the release at the end. Both this loop
// and the tick's wait take the program's keys first (shell/program_keys.h).
#include <windows.h>

#include <cstdlib>

#include "net/pack_client.h"
#include "net/wait_pumping.h"
#include "shell/activity_log.h"
#include "shell/program_keys.h"
#include "shell/program_state.h"
#include "shell/settings_file.h"
#include "ui/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // No InitCommonControlsEx here: comctl32 is loaded when the first common
  // control is made (ui/common_controls.h), after LoginWindow is shown.
  g_client = std::make_unique<PackClient>();
  // Runs at every end of the program, also an immediate one during start-up.
  std::atexit(ReleaseProgramState);
  OpenActivityLogMirror(SettingsFilePath());
  // The tick's wait takes the program's keys as this loop does.
  SetWaitKeyRoutine(&TranslateProgramKeys);
  if (!LoadMainWindow(instance)) return 0;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (TranslateProgramKeys(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
