#include "net/wait_pumping.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/owners.h"

namespace {

WaitTimerCalls g_timerCalls = {&CreateWaitableTimerA, &SetWaitableTimer};
KeyRoutine g_takeKey = nullptr;

struct Quit {
  bool seen = false;
  WPARAM code = 0;
};

// Handles every message waiting in the thread's queue; a quit message is
// kept aside and ends the handling.
void HandleWaitingMessages(Quit& quit) {
  MSG message;
  while (!quit.seen && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit.seen = true;
      quit.code = message.wParam;
      return;
    }
    if (g_takeKey && g_takeKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// When the timer is due by the tick count: a due time of 0 or more is an
// absolute time, long past.
ULONGLONG TickDeadline(LONGLONG dueTime) {
  return GetTickCount64() + (dueTime >= 0 ? 0 : static_cast<ULONGLONG>(-(dueTime / 10000)));
}

// Without a timer: the same time by the tick count.
void WaitUntilTick(ULONGLONG deadline, Quit& quit) {
  for (;;) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    DWORD left = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
    if (quit.seen) {
      Sleep(left);
    } else if (MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT) != WAIT_TIMEOUT) {
      HandleWaitingMessages(quit);
    }
  }
}

// A timer that was set yet never signals must not hold the window thread for
// ever: each wait on it ends a second after the tick count says it is due.
DWORD UntilBackstop(ULONGLONG deadline) {
  constexpr ULONGLONG kGraceMilliseconds = 1000;
  ULONGLONG now = GetTickCount64();
  ULONGLONG until = deadline + kGraceMilliseconds;
  return now >= until ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(until - now, INFINITE - 1));
}

}  // namespace

WaitTimerCalls& WaitTimer() { return g_timerCalls; }

void SetWaitKeyRoutine(KeyRoutine routine) { g_takeKey = routine; }

int WaitPumpingUnitMilliseconds(int unit) {
  switch (unit) {
    case 1:
      return 1000;
    case 2:
      return 60000;
    case 3:
      return 3600000;
    default:
      return 1;
  }
}

LONGLONG WaitPumpingDueTime(int amount, int unit) {
  double due = static_cast<double>(amount) * WaitPumpingUnitMilliseconds(unit) * -10000.0;
  // Converting a double outside the range is undefined: clamp first.
  constexpr double kLowest = static_cast<double>(std::numeric_limits<LONGLONG>::min());
  if (due <= kLowest) return std::numeric_limits<LONGLONG>::min();
  if (due >= -kLowest) return std::numeric_limits<LONGLONG>::max();
  return static_cast<LONGLONG>(due);
}

void WaitPumping(int amount, int unit) {
  LONGLONG dueTime = WaitPumpingDueTime(amount, unit);
  ULONGLONG deadline = TickDeadline(dueTime);
  Quit quit;
  UniqueHandle timer(g_timerCalls.create(nullptr, FALSE, nullptr));
  LARGE_INTEGER due;
  due.QuadPart = dueTime;
  if (timer && g_timerCalls.set(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
    HANDLE handle = timer.get();
    for (;;) {
      // Once the quit is aside, messages stay queued for the main loop; a wait
      // that woke for them would wake again at once.
      DWORD left = UntilBackstop(deadline);
      DWORD woke = quit.seen ? WaitForSingleObject(handle, left)
                             : MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0) break;
      // The wait failed, or the timer is long overdue: no spinning on it, no
      // waiting for ever.
      if (woke != WAIT_OBJECT_0 + 1) {
        WaitUntilTick(deadline, quit);
        break;
      }
      HandleWaitingMessages(quit);
    }
  } else {
    WaitUntilTick(deadline, quit);
  }
  if (quit.seen) PostQuitMessage(static_cast<int>(quit.code));
}
