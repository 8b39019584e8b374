// A window procedure of the program's own in front of a control's: the
// control's procedure is replaced with SetWindowLongPtr, and the chained
// procedure hands every message on to the one it replaced through CallNext.
//
// The program's controls use this instead of SetWindowSubclass: that one
// finds its data through a window property, which under Wine is a server
// round trip for every message, and it lives in comctl32.dll, which the
// program loads only when it first makes a common control. Here the data is
// found in a table of the program's own.
//
// A skin engine (or anything else) may chain its own procedure in front of
// this one later; so a link is never taken out of the window's chain: it
// stays until the window is gone, and UnchainWindowProc only makes it pass
// every message straight on.
//
// Lifetime: a message can destroy the window while it is being handled (a
// click whose reaction destroys the window). The link counts the calls under
// way; WM_NCDESTROY only marks it gone, and when the last call returns the
// link is freed and its release function, when there is one, is given the
// data. So a chained procedure may use its data until it returns, and after
// any call that may have destroyed the window checks link.gone.
//
// A later subclasser may keep WM_NCDESTROY from ever reaching the link. The
// link also marks its window with a property, so such a link is found out:
// when the table has doubled since it was last looked over, links whose
// window is gone (or whose handle now names another window, which lacks the
// mark) are taken out and released as WM_NCDESTROY would have; and a window
// whose handle a stale link still holds is chained afresh.
//
// One chained procedure per window, on the window's own thread only.
#pragma once

#include <windows.h>

#include <cstddef>

struct ChainLink;

// The chained procedure: link.data is what ChainWindowProc was given.
using ChainedProc = LRESULT (*)(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct ChainLink {
  ChainedProc proc = nullptr;     // nullptr: unchained, messages go straight on
  void* data = nullptr;
  void (*release)(void*) = nullptr;
  WNDPROC next = nullptr;         // the procedure this one replaced
  bool unicode = false;           // the window's character set, kept on the way
  bool gone = false;              // WM_NCDESTROY has been seen
  int calls = 0;
};

// Puts proc in front of the window's procedure with data. A window that was
// chained before and unchained gets proc in its link again. Returns false
// when the window is not this thread's, already has a chained procedure, or
// its procedure cannot be replaced; then nothing has changed.
bool ChainWindowProc(HWND window, ChainedProc proc, void* data = nullptr, void (*release)(void*) = nullptr);

// Makes the window's link pass every message straight on; its data is not
// released (the caller keeps it). Does nothing for a window without a link.
void UnchainWindowProc(HWND window);

// How many links the table holds (for the tests and benchmarks).
size_t ChainLinkCount();

// The procedure the link replaced, with the message.
LRESULT CallNext(const ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
