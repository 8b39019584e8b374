// The activity log: the short list of time-stamped lines at the bottom of
// MainWindow (列表框_输出), never more than three lines.
#pragma once

#include <windows.h>

#include <string>

// The list box the log writes to; until one is set, lines are dropped.
void SetActivityLogListBox(HWND listBox);

// Appends "[" + local time as "tt hh:mm:ss" + "]-" + message. A list holding
// three or more lines is emptied first, so the fourth line stands alone.
void AppendLog(const std::string& message);

// The moment formatted with the user's default locale; a picture of fewer
// than 3 bytes counts as absent. Date part first, then time part.
std::string FormatDateTime(const SYSTEMTIME& moment, const char* datePicture, const char* timePicture);
