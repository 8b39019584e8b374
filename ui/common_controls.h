// The common controls (the list view, tooltips) live in comctl32.dll, which
// costs a start-up a good part of its time to load and initialise. It is
// loaded here, when the first common control is about to be made (after
// LoginWindow is shown), not at the start of the program.
#pragma once

#include <windows.h>

// Loads comctl32 and registers its window classes; later calls do nothing.
// A comctl32 that cannot be loaded, or lacks InitCommonControlsEx, ends the
// program with the fatal error box and exit code -1 (shell/late_binding.h).
void LoadCommonControls();

// A tooltip window whose presses go to the window below it, owned by owner,
// drawn opaque and never faded: a layered, transparent window is left out of
// the hit test by the system, and by Wine, which gives a press on a
// top-level window to that window whatever its tooltip answers (TTF_TRANSPARENT
// alone, a double-click on the tip went nowhere). Loads the common controls.
HWND CreatePassThroughTip(HWND owner);
