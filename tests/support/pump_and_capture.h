// Message pumps, waits, paints and captures for the programs under Wine that
// look at windows: the Windows tests, the end-to-end tests and the Wine
// benchmarks. One loop and one capture, so that every test waits and reads
// pixels the same way.
//
// A wait either runs this thread's messages (PumpUntil: the windows are this
// program's own) or only polls (WaitUntil: the windows belong to another
// process, whose own loop runs them). A capture reads a window's own device
// context (Capture: what the window paints, whatever covers it) or the
// screen at the window's place (CaptureScreen: what the user sees).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Dispatches every message waiting in this thread's queue, translated as
// the program's own loop does. A WM_QUIT is never lost: the messages the
// system hands out after it (paints, timers) are still run, and the quit is
// posted again, with its code, for the test or a later loop to find. True
// when a quit is waiting.
bool PumpMessages();

// Runs this thread's messages until the condition holds or the seconds have
// passed. The condition is asked before the first pump, and the queue is
// pumped at least once, so PumpUntil([] { return false; }, 0) runs what is
// waiting. A quit left waiting wakes the wait for messages at once, so the
// loop then sleeps between pumps instead of spinning.
template <typename Condition>
bool PumpUntil(Condition condition, int seconds = 10) {
  DWORD start = GetTickCount();
  while (!condition()) {
    bool quitWaiting = PumpMessages();
    if (condition()) return true;
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) return false;
    if (quitWaiting) {
      Sleep(20);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  return true;
}

// Runs this thread's messages until a WM_QUIT waits, and takes it: its
// code, or -1 when none came within the seconds.
long long PumpUntilQuit(int seconds = 20);

// Polls a condition every 10 ms, without running this thread's messages,
// until it holds or the seconds have passed.
template <typename Predicate>
bool WaitUntil(Predicate predicate, int seconds = 30) {
  DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    if (predicate()) return true;
    if (static_cast<LONG>(GetTickCount() - deadline) > 0) return false;
    Sleep(10);
  }
}

// Paints every pending update of the window and its children, and what the
// painting queued.
void PaintNow(HWND window);

// Pixels as 0x00RRGGBB, top row first.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> data;
  std::uint32_t At(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};
// The window's client area (or, whole, the window with its frame), read
// from its own DC.
Pixels Capture(HWND window, bool whole = false);
// What the screen shows in the window's rectangle: covered parts show what
// covers them. Empty for a window of no size.
Pixels CaptureScreen(HWND window);
// Whether the window, or a shown window inside it, has a part it has yet to
// paint: its repaint is queued, not run (the system keeps the update region,
// so this holds for another program's windows too).
bool PaintPending(HWND window);
// Waits until the screen at the window's place has stopped changing and the
// window and those inside it have nothing left to paint: at least 300 ms,
// and until three captures 100 ms apart agree with no repaint waiting. For a
// paint the window still has to do (a repaint is queued behind the window's
// other messages, and a loaded machine runs it late) before its pixels are
// read. False when it was still changing, or a repaint still waited, when
// the seconds had passed.
bool WaitForStillScreen(HWND window, int seconds = 10);
// What draw puts on a white bitmap of the size given, with the font selected
// and a transparent background mode (text drawn here, to compare with a
// control's).
Pixels DrawnOnWhite(int width, int height, HFONT font, const std::function<void(HDC)>& draw);
// Writes a capture as a 24-bit BMP file.
bool WriteBmp(const Pixels& pixels, const std::string& path);
// COLORREF (0x00BBGGRR) as a captured pixel (0x00RRGGBB).
inline std::uint32_t AsPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
