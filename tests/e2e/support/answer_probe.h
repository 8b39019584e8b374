// How long the client's window takes to answer, measured from the test
// while the client works: a thread of its own sends WM_NULL every 20 ms
// until stopped and keeps the longest round trip.
//
// The tests hold the window to kStallMilliseconds: half a second without an
// answer is a stall its user sees, and a drain that takes a whole burst at
// once holds the window about a second even with the rows bounded. How close
// it stays to a frame (100 ms) depends on the machine's load and is measured
// by the benchmarks, not asserted here.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

constexpr long long kStallMilliseconds = 500;

class AnswerProbe {
 public:
  explicit AnswerProbe(HWND window)
      : thread_([this, window] {
          LARGE_INTEGER frequency;
          QueryPerformanceFrequency(&frequency);
          while (!stop_) {
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
            QueryPerformanceCounter(&end);
            long long ms = (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
            longest_ = std::max<long long>(longest_, ms);
            ++probes_;
            Sleep(20);
          }
        }) {}
  ~AnswerProbe() { Stop(); }
  AnswerProbe(const AnswerProbe&) = delete;
  AnswerProbe& operator=(const AnswerProbe&) = delete;
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long long Longest() const { return longest_; }
  int Probes() const { return probes_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long long> longest_{0};
  std::atomic<int> probes_{0};
  std::thread thread_;
};
