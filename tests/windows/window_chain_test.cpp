// The program's window-procedure chain on real controls: what reaches the
// chained procedure and the control, a procedure chained in front of ours
// later (as the skin engine does), unchaining, and the lifetime of the data
// of a window destroyed inside its own call. Under guarded allocations
// (guarded/guarded_heap.h): a link or its data used after it was freed ends
// the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "tests/windows/guarded/guarded_heap.h"
#include "ui/window_chain.h"

namespace {

constexpr UINT kDestroyYourself = WM_APP + 1;

struct Record {
  int messagesSeen = 0;
  int releases = 0;
  bool goneAfterDestroy = false;
  int releasesSeenInside = -1;
};

LRESULT Counting(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* record = static_cast<Record*>(link.data);
  ++record->messagesSeen;
  if (message == kDestroyYourself) {
    DestroyWindow(window);
    // Still inside the call: the link and the data are there, and marked.
    record->goneAfterDestroy = link.gone;
    record->releasesSeenInside = record->releases;
    return 5;
  }
  if (message == WM_GETTEXTLENGTH) return CallNext(link, window, message, wParam, lParam) + 100;
  return CallNext(link, window, message, wParam, lParam);
}

void Release(void* data) { ++static_cast<Record*>(data)->releases; }

HWND Button(const char* text) {
  return CreateWindowExA(0, "BUTTON", text, WS_POPUP | BS_AUTOCHECKBOX, 0, 0, 80, 20, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// A later subclasser in front of ours, as the skin engine puts itself.
WNDPROC g_behindOuter = nullptr;
int g_outerSeen = 0;
LRESULT CALLBACK Outer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ++g_outerSeen;
  return CallWindowProcA(g_behindOuter, window, message, wParam, lParam);
}

TEST(WindowChain, TheControlKeepsItsAnswersAndTheChainedProcedureSeesEachMessage) {
  GuardedAllocations guard("a chained control and one chained in front of it");
  Record record;
  HWND button = Button("abc");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(ChainWindowProc(button, Counting, &record, Release));
  EXPECT_FALSE(ChainWindowProc(button, Counting, &record, Release)) << "one chained procedure per window";
  EXPECT_EQ(SendMessageA(button, WM_GETTEXTLENGTH, 0, 0), 103);
  SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_CHECKED);
  char text[16] = {};
  GetWindowTextA(button, text, sizeof text);
  EXPECT_STREQ(text, "abc");
  EXPECT_GE(record.messagesSeen, 3);

  // Chained in front later: both run, ours behind, and the destruction goes
  // through both without ours taking itself out.
  g_outerSeen = 0;
  g_behindOuter = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Outer)));
  int before = record.messagesSeen;
  EXPECT_EQ(SendMessageA(button, WM_GETTEXTLENGTH, 0, 0), 103);
  EXPECT_EQ(g_outerSeen, 1);
  EXPECT_EQ(record.messagesSeen, before + 1);
  EXPECT_EQ(GetWindowLongPtrA(button, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Outer));
  DestroyWindow(button);
  EXPECT_EQ(record.releases, 1);
}

TEST(WindowChain, AUnicodeWindowStaysUnicodeAndKeepsTextsOutsideTheCodePage) {
  GuardedAllocations guard("a chained Unicode window");
  Record record;
  // Thai: no character of it is in code page 936, so an ANSI leg on the way
  // turns it into question marks.
  const wchar_t kThai[] = L"\x0E01\x0E02\x0E03";
  HWND button = CreateWindowExW(0, L"BUTTON", L"", WS_POPUP | BS_AUTOCHECKBOX, 0, 0, 80, 20, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(IsWindowUnicode(button));
  ASSERT_TRUE(ChainWindowProc(button, Counting, &record, Release));
  EXPECT_TRUE(IsWindowUnicode(button));
  SendMessageW(button, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kThai));
  wchar_t text[16] = {};
  GetWindowTextW(button, text, 16);
  EXPECT_EQ(std::wstring(text), std::wstring(kThai));
  EXPECT_EQ(SendMessageW(button, WM_GETTEXTLENGTH, 0, 0), 103);
  DestroyWindow(button);
  EXPECT_EQ(record.releases, 1);
}

TEST(WindowChain, AnUnchainedWindowPassesMessagesStraightOnAndCanBeChainedAgain) {
  GuardedAllocations guard("a window unchained and chained again");
  Record first, second;
  HWND button = Button("abc");
  ASSERT_TRUE(ChainWindowProc(button, Counting, &first, Release));
  UnchainWindowProc(button);
  int seen = first.messagesSeen;
  EXPECT_EQ(SendMessageA(button, WM_GETTEXTLENGTH, 0, 0), 3);
  EXPECT_EQ(first.messagesSeen, seen);
  ASSERT_TRUE(ChainWindowProc(button, Counting, &second, Release));
  EXPECT_EQ(SendMessageA(button, WM_GETTEXTLENGTH, 0, 0), 103);
  DestroyWindow(button);
  EXPECT_EQ(first.releases, 0) << "an unchained window's data stays its owner's";
  EXPECT_EQ(second.releases, 1);
}

TEST(WindowChain, AWindowDestroyedInsideItsOwnCallIsReleasedWhenThatCallReturns) {
  GuardedAllocations guard("a window destroyed inside its own call");
  struct Case {
    const char* how;
    int depth;  // calls of the window under way around the destroying one
  };
  for (Case c : {Case{"outermost", 0}, Case{"nested", 1}}) {
    Record record;
    HWND button = Button("abc");
    ASSERT_TRUE(ChainWindowProc(button, Counting, &record, Release));
    LRESULT result = 0;
    if (c.depth == 0) {
      result = SendMessageA(button, kDestroyYourself, 0, 0);
    } else {
      // A message whose handling sends the destroying one.
      struct Nest {
        static LRESULT Proc(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
          auto* record = static_cast<Record*>(link.data);
          if (message == WM_APP + 2) {
            LRESULT inner = SendMessageA(window, kDestroyYourself, 0, 0);
            record->goneAfterDestroy = record->goneAfterDestroy && link.gone;
            record->releasesSeenInside = record->releases;  // this call is still under way
            return inner;
          }
          return Counting(link, window, message, wParam, lParam);
        }
      };
      UnchainWindowProc(button);
      ASSERT_TRUE(ChainWindowProc(button, Nest::Proc, &record, Release));
      result = SendMessageA(button, WM_APP + 2, 0, 0);
    }
    EXPECT_EQ(result, 5) << c.how;
    EXPECT_FALSE(IsWindow(button)) << c.how;
    EXPECT_TRUE(record.goneAfterDestroy) << c.how;
    EXPECT_EQ(record.releasesSeenInside, 0) << c.how << ": released while a call was still under way";
    EXPECT_EQ(record.releases, 1) << c.how;
  }
}

// What a window sends itself while its WM_NCDESTROY is handled (a control
// taking down what it made, a tooltip reporting the end of a tool) still
// reaches the chained procedure and the control behind it.
TEST(WindowChain, WhatAWindowSendsItselfInsideItsEndReachesTheControl) {
  GuardedAllocations guard("what a window sends itself inside its end");
  struct Seen {
    LRESULT check = -1;
    int chainedCalls = 0;
    static LRESULT Proc(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      auto* seen = static_cast<Seen*>(link.data);
      if (message == BM_GETCHECK) ++seen->chainedCalls;
      if (message == WM_NCDESTROY) seen->check = SendMessageA(window, BM_GETCHECK, 0, 0);
      return CallNext(link, window, message, wParam, lParam);
    }
  } seen;
  HWND button = Button("abc");
  ASSERT_TRUE(ChainWindowProc(button, Seen::Proc, &seen));
  SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
  size_t links = ChainLinkCount();
  DestroyWindow(button);
  EXPECT_EQ(seen.check, BST_CHECKED) << "the button's own procedure was passed over";
  EXPECT_EQ(seen.chainedCalls, 1);
  EXPECT_EQ(ChainLinkCount(), links - 1) << "the link stays in the table after its window's end";
}

// A later subclasser that keeps WM_NCDESTROY to itself: ours never sees
// its window go.
LRESULT CALLBACK Swallowing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC behind = reinterpret_cast<WNDPROC>(GetPropA(window, "TestBehind"));
  if (message == WM_NCDESTROY) {
    RemovePropA(window, "TestBehind");
    return 0;
  }
  return CallWindowProcA(behind, window, message, wParam, lParam);
}

TEST(WindowChain, LinksWhoseWindowsWentUnseenAreReleasedAndTheTableStaysSmall) {
  GuardedAllocations guard("links whose windows went unseen");
  Record live;
  HWND kept = Button("abc");
  ASSERT_TRUE(ChainWindowProc(kept, Counting, &live, Release));
  size_t before = ChainLinkCount();
  constexpr int kWindows = 1000;
  Record record;
  size_t largest = 0;
  for (int i = 0; i < kWindows; ++i) {
    HWND button = Button("abc");
    ASSERT_TRUE(ChainWindowProc(button, Counting, &record, Release)) << i;
    SetPropA(button, "TestBehind",
             reinterpret_cast<HANDLE>(SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Swallowing))));
    DestroyWindow(button);
    largest = std::max(largest, ChainLinkCount());
  }
  EXPECT_LT(largest, before + 200) << "the table grows with every window that went unseen";
  EXPECT_GT(record.releases, kWindows - 200) << "their data is never released";
  EXPECT_EQ(live.releases, 0) << "a live window's link was taken for a stale one";
  EXPECT_EQ(SendMessageA(kept, WM_GETTEXTLENGTH, 0, 0), 103) << "a live window lost its chained procedure";
  DestroyWindow(kept);
  EXPECT_EQ(live.releases, 1);
}

// Two threads whose chained procedures send to each other's windows, both
// nested (a call of one waits on the other's, which calls back into the
// first), while each thread also chains and destroys windows of its own, so
// that links enter and leave the shared table and sweeps run meanwhile. Each
// side is done within the time, or the chain holds its table across a call
// and the two threads wait on each other for ever.
constexpr UINT kPing = WM_APP + 3;
constexpr UINT kPong = WM_APP + 4;
constexpr UINT kBack = WM_APP + 5;
struct Peers {
  HWND a = nullptr, b = nullptr;
  std::atomic<int> backs{0};
  std::atomic<bool> bReady{false}, aDone{false};
};
Peers* g_peers = nullptr;

LRESULT PeerProc(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing) return SendMessageA(g_peers->b, kPong, 0, 0);
  if (message == kPong) return SendMessageA(g_peers->a, kBack, 0, 0);
  if (message == kBack) {
    ++g_peers->backs;
    return 7;
  }
  return CallNext(link, window, message, wParam, lParam);
}

void ChainAndDestroySome(int count) {
  Record record;
  for (int i = 0; i < count; ++i) {
    HWND button = Button("abc");
    ChainWindowProc(button, Counting, &record, Release);
    DestroyWindow(button);
  }
}

DWORD WINAPI SideB(void*) {
  g_peers->b = Button("b");
  ChainWindowProc(g_peers->b, PeerProc);
  g_peers->bReady = true;
  while (!g_peers->aDone) {
    ChainAndDestroySome(5);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  DestroyWindow(g_peers->b);
  return 0;
}

DWORD WINAPI SideA(void*) {
  g_peers->a = Button("a");
  ChainWindowProc(g_peers->a, PeerProc);
  while (!g_peers->bReady) Sleep(1);
  for (int i = 0; i < 100; ++i) {
    if (SendMessageA(g_peers->a, kPing, 0, 0) != 7) break;
    ChainAndDestroySome(3);
  }
  g_peers->aDone = true;
  DestroyWindow(g_peers->a);
  return 0;
}

TEST(WindowChain, ChainedProceduresOfTwoThreadsCallingEachOtherNeverWaitOnTheTable) {
  GuardedAllocations guard("two threads' chained procedures calling each other");
  Peers peers;
  g_peers = &peers;
  HANDLE b = CreateThread(nullptr, 0, SideB, nullptr, 0, nullptr);
  HANDLE a = CreateThread(nullptr, 0, SideA, nullptr, 0, nullptr);
  ASSERT_TRUE(a && b);
  HANDLE both[2] = {a, b};
  if (WaitForMultipleObjects(2, both, TRUE, 60000) != WAIT_OBJECT_0) {
    // The two are stuck on each other: nothing can end them soundly.
    std::fprintf(stderr, "FAILED: the two threads still wait on each other after 60 s (%d calls back)\n",
                 peers.backs.load());
    std::fflush(stderr);
    ExitProcess(1);
  }
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(peers.backs.load(), 100);
  g_peers = nullptr;
}

TEST(WindowChain, RefusesWhatItCannotChain) {
  GuardedAllocations guard("windows that cannot be chained");
  Record record;
  EXPECT_FALSE(ChainWindowProc(nullptr, Counting, &record, Release));
  HWND button = Button("abc");
  EXPECT_FALSE(ChainWindowProc(button, nullptr, &record, Release));
  DestroyWindow(button);
  EXPECT_FALSE(ChainWindowProc(button, Counting, &record, Release)) << "a destroyed window";
  EXPECT_EQ(record.releases, 0);
}

}  // namespace
