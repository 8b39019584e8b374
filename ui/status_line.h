// The status line of LoginWindow and RegisterWindow: one line under the
// fields that tells the user what the hidden MainWindow only logs, the
// connection's state and the server's answers. The program has one status
// text; every status line shows it, so whichever of the two windows is
// visible says the same. A server's answer and the connection's state share
// it: the newer replaces the older. The callers speak while MainWindow is
// hidden only (MainWindowView).
//
// A line is a transparent static child of its window's picture box, so its
// text is a window text that screen readers read. It paints itself: one line,
// centred, cut with an ellipsis, in the colour its window gives a plain text (the
// skin's text colour where the skin engine answers for the window), with
// nothing drawn behind the text.
#pragma once

#include <windows.h>

#include <string>

// The text at the start of a run, until the first connection event.
inline constexpr char kConnectingStatus[] = "正在连接服务器…";
// A login click while not connected, without and with an automatic login to
// follow the reconnection (时钟1 running: its tick sends the stored account,
// which the click has just written).
inline constexpr char kNotConnectedStatus[] = "尚未连接服务器，连接后请重试";
inline constexpr char kAutomaticLoginStatus[] = "尚未连接服务器，连接后将自动以所存帐号登录";

// Makes a status line in the picture box at the place (the box's client
// coordinates) with the font, showing the current text.
HWND CreateStatusLine(HWND pictureBox, int id, const RECT& place, HFONT font);

// A server's "msg", as the dispatcher makes it fit for the windows (no
// control byte that would break the line, a bounded length).
void ShowServerAnswer(const std::string& msg);
// Connected: a connection state on the line goes, an answer stays. Closed:
// "无法连接服务器 ADDRESS:5555，每 5 秒重试", the address from the settings.
void ShowConnectionState(bool connected);
// The library refused to start the connection while none is up (no
// connection event follows): "无法连接服务器 ADDRESS:5555", with "，每 5 秒重试"
// only when 时钟1 runs (retrying), for nothing else starts it again.
void ShowStartRefused(bool retrying);
// A login click while not connected; automaticLogin: 时钟1 runs.
void ShowLoginNotConnected(bool automaticLogin);

// While held (a drain of network events), the lines keep what they show and
// the text changes only in StatusText(); released, they show the text at once.
void HoldStatusLines(bool hold);

// The program's status text, as every line shows it once released.
const std::string& StatusText();
