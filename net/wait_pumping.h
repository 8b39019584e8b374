// WaitPumping: waits a given time on the window thread while the thread's
// window messages, and with them the network events, go on being handled.
//
// The wait is an auto-reset waitable timer with a relative due time; between
// its signals MsgWaitForMultipleObjects wakes for every message, and all
// waiting messages are handled. A quit message is not handled here: it is
// taken out of the queue, which ends the handling of messages for the rest
// of the wait (they stay queued for the main loop, and the rest of the wait
// no longer wakes for them), and posted again when the wait ends, so that the
// main loop ends as it would have.
#pragma once

#include <windows.h>

// Milliseconds per unit: left out or 0 milliseconds, 1 seconds, 2 minutes,
// 3 hours; any other unit counts as milliseconds.
int WaitPumpingUnitMilliseconds(int unit);

// amount × milliseconds per unit × -10000, computed in double precision and
// truncated toward zero: a relative due time in 100 ns. A time beyond the
// range of 64 bits is the longest relative time there is.
LONGLONG WaitPumpingDueTime(int amount, int unit = 0);

void WaitPumping(int amount, int unit = 0);

// The two calls that make the timer, as a seam for tests. When either fails,
// WaitPumping waits the same time by the tick count, still handling messages;
// a timer that never signals ends the wait a second after its time.
struct WaitTimerCalls {
  HANDLE(WINAPI* create)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
  BOOL(WINAPI* set)(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID, BOOL);
};
WaitTimerCalls& WaitTimer();
