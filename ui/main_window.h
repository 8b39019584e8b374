// MainWindow: the working window, "墨隼验证码平台", 829 × 635, borderless,
// created hidden. This file is the window itself: its class, creation (which
// runs the start-up sequence), the routing of its controls' notifications to
// the reaction table, and its destruction (which releases the connection).
// Its controls are ui/main_window_layout.h, the view replies act through is
// ui/main_window_view.h, the areas' reactions are ui/project_area.h and
// ui/number_area.h, and what the SMS list does beyond listing is
// ui/sms_list_extras.h. What the window holds while it exists, the view
// included, is its state (ui/main_window_state.h), reached from its handle.
#pragma once

#include <windows.h>

constexpr int kMainWindowWidth = 829;
constexpr int kMainWindowHeight = 635;

// Registers the class and creates the window, hidden, centred on the screen.
HWND LoadMainWindow(HINSTANCE instance);

// Esc while MainWindow or one of its controls has the focus closes it, unless
// the focused control uses the key itself; Tab and Shift+Tab move the focus
// through its controls; Enter on the log opens the log window (ui/
// log_window.h). True when the key was taken.
bool MainWindowTranslateKey(const MSG& message);
