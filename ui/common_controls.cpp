#include "ui/common_controls.h"

#include <windows.h>
#include <commctrl.h>

#include "shell/late_binding.h"

void LoadCommonControls() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  auto* init = BindSystem<decltype(InitCommonControlsEx)>("comctl32.dll", "InitCommonControlsEx");
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  init(&controls);
}
