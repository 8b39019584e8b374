// Messages through chained windows, against the same control unchained and
// chained with comctl32's SetWindowSubclass (which finds its data through a
// window property): nanoseconds per SendMessage of WM_GETTEXTLENGTH to a
// button, through no link, one link (the program's controls), two links of
// two chains (a program control that the skin engine skins too), and one
// subclass. A plain program, run under Wine:
//   build/win32/wine-run build/win32/bin/window_chain_bench.exe
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/window_chain.h"

namespace {

constexpr int kMessages = 200000;
constexpr int kRounds = 5;

LRESULT Passing(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallNext(link, window, message, wParam, lParam);
}

LRESULT CALLBACK Subclassed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  return DefSubclassProc(window, message, wParam, lParam);
}

HWND Button() {
  return CreateWindowExA(0, "BUTTON", "abc", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// The best of kRounds, in nanoseconds per message.
double NanosecondsPerMessage(HWND window) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i) SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kMessages);
  }
  return best;
}

}  // namespace

int main() {
  WindowChain program("BenchProgramChain");
  WindowChain engine("BenchEngineChain");
  HWND bare = Button();
  HWND once = Button();
  HWND twice = Button();
  HWND subclassed = Button();
  // A table the size of a full main window's, so look-ups are not of a
  // table of one.
  std::vector<HWND> others;
  for (int i = 0; i < 200; ++i) {
    others.push_back(Button());
    program.Chain(others.back(), Passing);
  }
  if (!program.Chain(once, Passing) || !engine.Chain(twice, Passing) || !program.Chain(twice, Passing) ||
      !SetWindowSubclass(subclassed, Subclassed, 1, 0)) {
    std::fprintf(stderr, "could not chain the windows\n");
    return 1;
  }
  std::printf("unchained          %7.1f ns/message\n", NanosecondsPerMessage(bare));
  std::printf("one link           %7.1f ns/message\n", NanosecondsPerMessage(once));
  std::printf("two chains' links  %7.1f ns/message\n", NanosecondsPerMessage(twice));
  std::printf("SetWindowSubclass  %7.1f ns/message\n", NanosecondsPerMessage(subclassed));
  for (HWND window : others) DestroyWindow(window);
  for (HWND window : {bare, once, twice, subclassed}) DestroyWindow(window);
  return 0;
}
