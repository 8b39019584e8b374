// The log window: every line this run has logged (shell/log_history.h),
// newest last, in a list box of its own top-level window, which MainWindow
// owns. MainWindow's three-line log opens it on a double-click or Enter; a
// tip on the log says so.
//
// The lines are selectable (a click, Shift and Ctrl with it, Ctrl+A for all)
// and Ctrl+C copies the selected ones, one per line. Lines logged while the
// window is open are added to it once they reach the three-line log (once
// per drain of network events: AppendLog's watcher), lines the history lets
// go leave it, and a view scrolled to the last line stays on it. Esc closes
// the window; only one is open at a time.
#pragma once

#include <windows.h>

// Opens the window over its owner, or brings the open one forward.
HWND ShowLogWindow(HWND owner);
// The open window, or null.
HWND LogWindowHandle();

// Esc, Ctrl+C and Ctrl+A in the window. True when the key was taken.
bool LogWindowTranslateKey(const MSG& message);

// The tip "how to see the whole log" on MainWindow's log, owned by the main
// window. The tip sees the pointer through RelayToLogTip (a subclass of the
// log would cost every message the log is sent), and lets presses through.
HWND CreateLogTip(HWND mainWindow, HWND log);
void RelayToLogTip(HWND tip, const MSG& message);

// The tip's text.
inline constexpr char kLogTipText[] = "双击或按回车键，查看本次运行的全部日志";
