// WaitPumping on a real message queue: how long it waits, that messages are
// handled meanwhile, that a quit message survives it without the thread
// spinning, the program's key routine asked first, and the path without a
// timer.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <thread>
#include <vector>

#include "net/wait_pumping.h"
#include "tests/support/process_census.h"
#include "tests/windows/support/test_window.h"

namespace {

constexpr UINT kProbe = WM_APP + 7;
std::vector<ULONGLONG> g_probesHandled;  // tick count at each probe
std::vector<UINT> g_keysDispatched;       // WM_KEYDOWN and WM_CHAR that reached the window

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_CHAR) g_keysDispatched.push_back(message);
  if (message == kProbe) {
    g_probesHandled.push_back(GetTickCount64());
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// User and kernel time of this thread, in milliseconds.
double ThreadCpuMilliseconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto value = [](FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 10000.0;
}

class WaitPumpingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WaitTimer();
    g_probesHandled.clear();
    window_ = CreateHiddenTestWindow("WaitPumpingProbe", &ProbeWindowProc);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    WaitTimer() = saved_;
    DestroyWindow(window_);
  }

  // Milliseconds WaitPumping took; a probe posted first must be handled
  // within the wait, not after it.
  double TimedWait(int amount, int unit) {
    PostMessageA(window_, kProbe, 0, 0);
    ULONGLONG start = GetTickCount64();
    WaitPumping(amount, unit);
    ULONGLONG end = GetTickCount64();
    EXPECT_EQ(g_probesHandled.size(), 1u);
    if (!g_probesHandled.empty()) EXPECT_LT(g_probesHandled[0], end);
    return static_cast<double>(end - start);
  }

  WaitTimerCalls saved_;
  HWND window_ = nullptr;
};

TEST(WaitPumpingDueTime, IsRelativeIn100NanosecondsWithoutOverflow) {
  struct Case {
    int amount;
    int unit;
    LONGLONG expected;
  };
  const Case cases[] = {
      {1000, 0, -10000000LL},
      {2, 1, -20000000LL},
      {1, 2, -600000000LL},
      {1, 3, -36000000000LL},
      {1000, 3, -36000000000000LL},  // far past 32 bits
      {0, 1, 0},
      {1, 9, -10000LL},  // an unknown unit counts as milliseconds
      {INT_MAX, 3, LLONG_MIN},  // beyond 64 bits: the longest wait there is
      {INT_MIN, 3, LLONG_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WaitPumpingDueTime(c.amount, c.unit), c.expected) << c.amount << " unit " << c.unit;
  }
}

TEST_F(WaitPumpingTest, WaitsTheTimeWhileHandlingMessages) {
  struct Case {
    int amount;
    int unit;
    double milliseconds;
  };
  for (Case c : {Case{1000, 0, 1000}, Case{2, 1, 2000}}) {
    g_probesHandled.clear();
    double took = TimedWait(c.amount, c.unit);
    // The tick count moves in steps of about 16 ms; a loaded machine may be late.
    EXPECT_GE(took, c.milliseconds - 20) << c.amount;
    EXPECT_LT(took, c.milliseconds + 3000) << c.amount;
  }
}

TEST_F(WaitPumpingTest, AQuitMessageIsLeftForTheMainLoopAndTheWaitDoesNotSpin) {
  PostMessageA(window_, kProbe, 0, 0);
  PostQuitMessage(7);
  // More messages keep arriving during the wait, as network wake-ups do.
  HWND window = window_;
  std::thread poster([window] {
    for (int i = 0; i < 5; ++i) {
      Sleep(100);
      PostMessageA(window, kProbe, 0, 0);
    }
  });
  double cpuBefore = ThreadCpuMilliseconds();
  ULONGLONG start = GetTickCount64();
  WaitPumping(1000);
  double took = static_cast<double>(GetTickCount64() - start);
  double cpu = ThreadCpuMilliseconds() - cpuBefore;
  poster.join();
  EXPECT_GE(took, 980);
  EXPECT_LT(cpu, 200) << "the thread spun while the quit message was pending";
  EXPECT_EQ(g_probesHandled.size(), 1u);
  // The main loop then ends as it would have, after the messages queued
  // ahead of the quit.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(g_probesHandled.size(), 6u);
}

HANDLE WINAPI NoTimer(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}
BOOL WINAPI TimerNotSet(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID, BOOL) { return FALSE; }
// Reported set, yet never due: a timer whose signal is lost.
BOOL WINAPI TimerNeverDue(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID, BOOL) { return TRUE; }

TEST_F(WaitPumpingTest, WithoutATimerItStillWaitsAndHandlesMessagesWithoutSpinning) {
  const char* paths[] = {"not created", "not set", "never due"};
  for (const char* path : paths) {
    WaitTimer() = saved_;
    if (path == paths[0]) {
      WaitTimer().create = &NoTimer;
    } else if (path == paths[1]) {
      WaitTimer().set = &TimerNotSet;
    } else {
      WaitTimer().set = &TimerNeverDue;
    }
    g_probesHandled.clear();
    double cpuBefore = ThreadCpuMilliseconds();
    double took = TimedWait(500, 0);
    EXPECT_GE(took, 480) << path;
    EXPECT_LT(took, 3500) << path;
    EXPECT_LT(ThreadCpuMilliseconds() - cpuBefore, 200) << path;
  }
}

// The program's keys, as the key routine of the shell takes them: a key for
// the routine goes no further, anything else is translated and dispatched.
std::vector<UINT> g_keysOffered;
bool TakeTheEscKey(const MSG& message) {
  if (message.message == WM_KEYDOWN || message.message == WM_CHAR) g_keysOffered.push_back(message.message);
  return message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE;
}

TEST_F(WaitPumpingTest, TheProgramsKeyRoutineSeesEachMessageBeforeItIsTranslated) {
  constexpr LPARAM kAKey = 0x001E0001;  // scan code of A, one repeat
  const struct {
    const char* what;
    KeyRoutine routine;
    WPARAM key;
    std::vector<UINT> offered;
    std::vector<UINT> dispatched;
  } cases[] = {
      {"a key the routine takes", &TakeTheEscKey, VK_ESCAPE, {WM_KEYDOWN}, {}},
      // Translated only once the routine has let it pass: its character is
      // offered too.
      {"a key it leaves", &TakeTheEscKey, 'A', {WM_KEYDOWN, WM_CHAR}, {WM_KEYDOWN, WM_CHAR}},
      {"no routine", nullptr, VK_ESCAPE, {}, {WM_KEYDOWN, WM_CHAR}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_keysOffered.clear();
    g_keysDispatched.clear();
    g_probesHandled.clear();
    SetWaitKeyRoutine(c.routine);
    PostMessageA(window_, WM_KEYDOWN, c.key, c.key == 'A' ? kAKey : 0x00010001);
    PostMessageA(window_, kProbe, 0, 0);
    WaitPumping(100);
    SetWaitKeyRoutine(nullptr);
    EXPECT_EQ(g_keysOffered, c.offered);
    EXPECT_EQ(g_keysDispatched, c.dispatched);
    EXPECT_EQ(g_probesHandled.size(), 1u);
  }
}

TEST_F(WaitPumpingTest, ManyWaitsLeaveNoHandleBehind) {
  for (int i = 0; i < 10; ++i) WaitPumping(0);
  int before = CountOwnHandles();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 1000; ++i) WaitPumping(i % 2);
  EXPECT_EQ(CountOwnHandles(), before);
}

}  // namespace
