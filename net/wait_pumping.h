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
//
// The program's own keys (Esc, Tab, the log's "c") are taken before a message
// is translated, as the main loop takes them, through the routine the shell
// hands over (net/ knows nothing of the windows): a key pressed during the
// wait takes effect at once, also when it ends the window the wait runs for.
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

// The program's key routine: true when it took the message, which is then
// neither translated nor dispatched. Until one is set every message is.
using KeyRoutine = bool (*)(const MSG& message);
void SetWaitKeyRoutine(KeyRoutine routine);

// The two calls that make the timer, as a seam for tests. When either fails,
// WaitPumping waits the same time by the tick count, still handling messages;
// a timer that never signals ends the wait a second after its time.
struct WaitTimerCalls {
  HANDLE(WINAPI* create)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
  BOOL(WINAPI* set)(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID, BOOL);
};
WaitTimerCalls& WaitTimer();
