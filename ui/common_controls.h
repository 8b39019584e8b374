// The common controls (the list view, tooltips) live in comctl32.dll, which
// costs a start-up a good part of its time to load and initialise. It is
// loaded here, when the first common control is about to be made (after
// LoginWindow is shown), not at the start of the program.
#pragma once

// Loads comctl32 and registers its window classes; later calls do nothing.
// A comctl32 that cannot be loaded, or lacks InitCommonControlsEx, ends the
// program with the fatal error box and exit code -1 (shell/late_binding.h).
void LoadCommonControls();
