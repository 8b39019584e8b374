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

HWND CreatePassThroughTip(HWND owner) {
  LoadCommonControls();
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
  HWND tip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_TRANSPARENT, TOOLTIPS_CLASSA, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | TTS_NOFADE | TTS_NOANIMATE, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
  // A layered window shows only once its attributes are set.
  if (tip) SetLayeredWindowAttributes(tip, 0, 255, LWA_ALPHA);
  return tip;
}
