// MainWindow: the working window, "墨隼验证码平台", 829 × 635, borderless,
// created hidden; its creation runs the start-up sequence and its destruction
// releases the connection. It is also the ReplyView through which replies
// change the windows.
#pragma once

#include <windows.h>

#include "protocol/reply_view.h"

constexpr int kMainWindowWidth = 829;
constexpr int kMainWindowHeight = 635;

// Registers the class and creates the window, hidden, centred on the screen.
HWND LoadMainWindow(HINSTANCE instance);

HWND MainWindowHandle();

// The view replies act through.
ReplyView& MainView();

// Esc while MainWindow or one of its controls has the focus closes it, unless
// the focused control uses the key itself. True when the key was taken.
bool MainWindowTranslateKey(const MSG& message);
