// The program's one status text and the lines that show it. A line is not a
// row of its window's control table: the table answers a transparent label's
// colour with its own, and the line wants the colour the window gives a plain
// text, which the skin engine answers with the skin's.
#include "ui/status_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/owners.h"
#include "net/connection.h"
#include "net/server_setting.h"
#include "ui/control_text.h"
#include "ui/window_chain.h"

namespace {

// Window thread only.
std::string g_text = kConnectingStatus;
bool g_showsConnectionState = true;  // g_text came from the connection, not the server
std::vector<HWND> g_lines;           // the lines that exist

bool g_held = false;                 // the lines wait for the end of a drain
std::string g_shown = g_text;        // what the lines show while nothing is held

// A line's new text costs a trip to the window system and a repaint of what
// lies below it: the same text is not set again, and a drain of many answers
// sets only the last.
void ShowOnLines() {
  if (g_held || g_shown == g_text) return;
  g_shown = g_text;
  for (HWND line : g_lines) SetWindowTextA(line, g_text.c_str());
}

void Show(std::string text, bool connectionState) {
  g_text = std::move(text);
  g_showsConnectionState = connectionState;
  ShowOnLines();
}

// The address as the settings hold it, as the connection uses it.
void ShowUnreachable(bool retrying) {
  std::string text = "无法连接服务器 " + ReadServerAddress() + ":" + std::to_string(kServerPort);
  Show(retrying ? text + "，每 5 秒重试" : text, true);
}

// What lies below a transparent line is drawn again before its new text.
void RedrawBelow(HWND line) {
  HWND parent = GetParent(line);
  RECT place;
  GetWindowRect(line, &place);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  RedrawWindow(parent, &place, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Paint(HWND line) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(line, &paint);
  if (!dc) return;
  // Asked as a static asks: the window (through the picture box) sets the
  // text colour; its brush is not used, nothing is drawn behind the text.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SendMessageA(GetParent(line), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(line));
  SetBkMode(dc, TRANSPARENT);
  {
    SelectedObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(line, WM_GETFONT, 0, 0)));
    RECT client;
    GetClientRect(line, &client);
    std::string text = WindowText(line);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  EndPaint(line, &paint);
}

LRESULT StatusLineProc(ChainLink& link, HWND line, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(line);
      return 0;
    case WM_SETTEXT: {
      LRESULT result = CallNext(link, line, message, wParam, lParam);
      if (!link.gone) RedrawBelow(line);
      return result;
    }
    case WM_NCDESTROY:
      std::erase(g_lines, line);
      break;
  }
  return CallNext(link, line, message, wParam, lParam);
}

}  // namespace

HWND CreateStatusLine(HWND pictureBox, int id, const RECT& place, HFONT font) {
  // Without SS_NOTIFY a press falls through to the picture box, which drags
  // the window.
  HWND line = CreateWindowExA(WS_EX_TRANSPARENT, "STATIC", g_text.c_str(),
                              WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_NOPREFIX, place.left,
                              place.top, place.right - place.left, place.bottom - place.top, pictureBox,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(pictureBox, GWLP_HINSTANCE)), nullptr);
  if (!line) return nullptr;
  SendMessageA(line, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ChainWindowProc(line, StatusLineProc);
  g_lines.push_back(line);
  return line;
}

void ShowServerAnswer(const std::string& msg) { Show(msg, false); }

void ShowConnectionState(bool connected) {
  if (!connected) {
    ShowUnreachable(true);
  } else if (g_showsConnectionState) {
    Show("", true);
  }
}

void ShowStartRefused(bool retrying) { ShowUnreachable(retrying); }

void ShowLoginNotConnected(bool automaticLogin) {
  Show(automaticLogin ? kAutomaticLoginStatus : kNotConnectedStatus, true);
}

void HoldStatusLines(bool hold) {
  g_held = hold;
  ShowOnLines();
}

const std::string& StatusText() { return g_text; }
