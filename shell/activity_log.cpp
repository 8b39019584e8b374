#include "shell/activity_log.h"

#include <cstring>
#include <vector>

#include "common/owners.h"
#include "env/program_files.h"
#include "shell/log_history.h"
#include "shell/settings_file.h"

namespace {

HWND g_logListBox = nullptr;
UniqueHandle g_mirror;
// What the list box holds once the held lines are shown (at most three), how
// many of them it holds now, whether it must be emptied first, and whether
// the log is held.
std::vector<std::string> g_lines;
size_t g_linesInBox = 0;
bool g_emptyBox = false;
bool g_held = false;
LogClock g_logClock = &GetLocalTime;
void (*g_watcher)() = nullptr;

bool PictureGiven(const char* picture) { return picture && std::strlen(picture) >= 3; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path's parts between separators, scanned by characters: the second
// byte of a double-byte character may be a backslash.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts(1);
  for (const char* p = path.c_str(); *p;) {
    const char* next = CharNextA(p);
    if (next == p + 1 && IsSeparator(*p)) {
      parts.emplace_back();
    } else {
      parts.back().append(p, next);
    }
    p = next;
  }
  return parts;
}

bool IsDeviceName(std::string part) {
  // Windows takes "nul.txt" or "con  " for the device as well.
  part = part.substr(0, part.find('.'));
  while (!part.empty() && part.back() == ' ') part.pop_back();
  CharUpperBuffA(part.data(), static_cast<DWORD>(part.size()));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (part == device) return true;
  }
  return part.size() == 4 && (part.compare(0, 3, "COM") == 0 || part.compare(0, 3, "LPT") == 0) &&
         part[3] >= '1' && part[3] <= '9';
}

bool PartAccepted(const std::string& part) {
  if (part.empty() || part.find_first_not_of(". ") == std::string::npos) return false;  // "", ".", "..", ". ."
  if (part.back() == '.' || part.back() == ' ') return false;  // Windows would drop them silently
  for (unsigned char c : part) {
    if (c < 0x20 || std::strchr(":*?\"<>|", c)) return false;
  }
  return !IsDeviceName(part);
}

// The line's end is put on for the write and taken off again.
void MirrorLine(std::string& line) {
  if (!g_mirror) return;
  // One write per line, straight to the system: a line is never split, and
  // no buffer of ours holds what a crash would lose.
  line += "\r\n";
  DWORD written = 0;
  WriteFile(g_mirror.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  line.resize(line.size() - 2);
}

// "[" + the time + "]-", formatted again only when the second has changed:
// a burst logs thousands of lines a second, and the locale's formatting
// is most of a line's cost besides its write.
const std::string& LinePrefix(const SYSTEMTIME& now) {
  static std::string prefix;
  static SYSTEMTIME formatted = {};
  static bool any = false;
  if (!any || now.wHour != formatted.wHour || now.wMinute != formatted.wMinute ||
      now.wSecond != formatted.wSecond) {
    prefix = "[" + FormatDateTime(now, nullptr, "tt hh:mm:ss") + "]-";
    formatted = now;
    any = true;
  }
  return prefix;
}

}  // namespace

bool MirrorFileNameAccepted(const std::string& name) {
  if (name.empty()) return false;
  for (const std::string& part : PathParts(name)) {
    if (!PartAccepted(part)) return false;
  }
  return true;
}

bool OpenActivityLogMirror(const std::string& settingsFile) {
  CloseActivityLogMirror();
  std::string name = ReadSetting(settingsFile, "diagnostics", "logfile");
  if (!MirrorFileNameAccepted(name)) return false;
  std::string path = DirectoryOf(settingsFile) + "\\" + name;
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  g_mirror.reset(file);
  return true;
}

void CloseActivityLogMirror() {
  g_mirror.reset();
}

void SetActivityLogListBox(HWND listBox) {
  g_logListBox = listBox;
  g_lines.clear();
  g_linesInBox = 0;
  g_emptyBox = false;
}

void SetActivityLogClock(LogClock clock) { g_logClock = clock ? clock : &GetLocalTime; }

std::string FormatDateTime(const SYSTEMTIME& moment, const char* datePicture, const char* timePicture) {
  std::string result;
  char buffer[50];
  if (PictureGiven(datePicture) && GetDateFormatA(0, 0, &moment, datePicture, buffer, sizeof buffer) > 0) {
    result += buffer;
  }
  if (PictureGiven(timePicture) && GetTimeFormatA(0, 0, &moment, timePicture, buffer, sizeof buffer) > 0) {
    result += buffer;
  }
  return result;
}

void AppendLog(const std::string& message) {
  if (!g_logListBox) return;
  SYSTEMTIME now;
  g_logClock(&now);
  const std::string& prefix = LinePrefix(now);
  std::string line;
  line.reserve(prefix.size() + message.size() + 2);
  line += prefix;
  line += message;
  MirrorLine(line);
  ActivityLogHistory().Add(line);
  if (g_lines.size() >= 3) {
    g_lines.clear();
    g_linesInBox = 0;
    g_emptyBox = true;
  }
  g_lines.push_back(std::move(line));
  if (!g_held) FlushActivityLog();
}

void HoldActivityLog() { g_held = true; }

void FlushActivityLog() {
  g_held = false;
  if (!g_logListBox || (!g_emptyBox && g_linesInBox == g_lines.size())) return;
  if (g_emptyBox) SendMessageA(g_logListBox, LB_RESETCONTENT, 0, 0);
  g_emptyBox = false;
  for (; g_linesInBox < g_lines.size(); ++g_linesInBox) {
    SendMessageA(g_logListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_lines[g_linesInBox].c_str()));
  }
  SendMessageA(g_logListBox, WM_VSCROLL, SB_BOTTOM, 0);
  if (g_watcher) g_watcher();
}

void SetActivityLogWatcher(void (*watcher)()) { g_watcher = watcher; }

void ClearActivityLog() {
  if (g_logListBox) SendMessageA(g_logListBox, LB_RESETCONTENT, 0, 0);
  g_lines.clear();
  g_linesInBox = 0;
  g_emptyBox = false;
}
