#include "shell/activity_log.h"

#include <cstring>

namespace {

HWND g_logListBox = nullptr;

bool PictureGiven(const char* picture) { return picture && std::strlen(picture) >= 3; }

}  // namespace

void SetActivityLogListBox(HWND listBox) { g_logListBox = listBox; }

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
  if (SendMessageA(g_logListBox, LB_GETCOUNT, 0, 0) >= 3) SendMessageA(g_logListBox, LB_RESETCONTENT, 0, 0);
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string line = "[" + FormatDateTime(now, nullptr, "tt hh:mm:ss") + "]-" + message;
  SendMessageA(g_logListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageA(g_logListBox, WM_VSCROLL, SB_BOTTOM, 0);
}
