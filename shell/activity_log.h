// The activity log: the short list of time-stamped lines at the bottom of
// MainWindow (列表框_输出), never more than three lines.
//
// For support, every line the log shows can also be mirrored to a file: the
// settings file's section "diagnostics", key "logfile", names it, relative to
// the program's folder. Without the key nothing is mirrored.
#pragma once

#include <windows.h>

#include <string>

// The list box the log writes to; until one is set, lines are dropped. Set
// at MainWindow's creation and cleared at its destruction; the program keeps
// the log's handle here alone.
void SetActivityLogListBox(HWND listBox);

// Reads section "diagnostics" key "logfile" of the given settings file and,
// when it names an acceptable file (see MirrorFileNameAccepted), appends every
// later log line to that file in the settings file's folder: GBK, one line
// each ending in CR LF, each written to the system at once so that nothing
// already logged is lost if the program ends abruptly. Without the key, or
// when the file cannot be opened, nothing is mirrored. False when not mirroring.
bool OpenActivityLogMirror(const std::string& settingsFile);
// Stops mirroring and closes the file.
void CloseActivityLogMirror();

// A mirror file name stays inside the program's folder: a relative path of
// plain names, without a drive, a root, "." or ".." parts, a stream (":"),
// wildcard or control characters, or a device name (CON, NUL, COM1...).
bool MirrorFileNameAccepted(const std::string& name);

// The clock AppendLog reads the local time from: GetLocalTime unless a test
// puts a fixed moment here; null puts GetLocalTime back.
using LogClock = void(WINAPI*)(SYSTEMTIME* now);
void SetActivityLogClock(LogClock clock);

// Appends "[" + local time as "tt hh:mm:ss" + "]-" + message. A list holding
// three or more lines (counted since it was last emptied) is emptied first,
// so the fourth line stands alone. The mirror gets the line at once; the
// list box at once too, unless the log is held. Every line also joins the
// run's history (shell/log_history.h).
void AppendLog(const std::string& message);

// While held, lines only gather: a burst of network events writes thousands,
// and each change of the list box is a round trip to the window system.
// FlushActivityLog ends the hold and leaves the list box exactly as adding
// the held lines one by one would have, scrolled to the last line.
void HoldActivityLog();
void FlushActivityLog();
// Empties the list box (the user's "C"); the three-line count starts again.
void ClearActivityLog();

// Told each time new lines have reached the list box (once for all the lines
// of a hold): the log window, while it is open, adds them. Null tells no one.
void SetActivityLogWatcher(void (*watcher)());

// The moment formatted with the user's default locale; a picture of fewer
// than 3 bytes counts as absent. Date part first, then time part.
std::string FormatDateTime(const SYSTEMTIME& moment, const char* datePicture, const char* timePicture);
