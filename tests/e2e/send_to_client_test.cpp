// SendToClient against a window whose thread never answers: the test fails
// naming the message, within the bound, instead of hanging.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/e2e/support/client_process.h"

namespace {

struct Unanswering {
  HWND window = nullptr;
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;

  // A window on a thread that makes it and then waits without taking messages.
  Unanswering() {
    thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    WaitForSingleObject(made, 30000);
  }
  static DWORD WINAPI Run(void* data) {
    auto* self = static_cast<Unanswering*>(data);
    self->window = CreateWindowExW(0, L"BUTTON", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetEvent(self->made);
    WaitForSingleObject(self->release, INFINITE);
    DestroyWindow(self->window);
    return 0;
  }
  ~Unanswering() {
    SetEvent(release);
    WaitForSingleObject(thread, 30000);
    CloseHandle(thread);
    CloseHandle(made);
    CloseHandle(release);
  }
};

TEST(SendToClient, AWindowThatDoesNotAnswerFailsTheTestNamingTheMessage) {
  Unanswering peer;
  ASSERT_NE(peer.window, nullptr);
  DWORD start = GetTickCount();
  EXPECT_NONFATAL_FAILURE(SendToClient(peer.window, BM_CLICK, 0, 0, "BM_CLICK", 1), "BM_CLICK to window");
  EXPECT_LT(GetTickCount() - start, 15000u);
}

TEST(SendToClient, AnsweringAndVanishedWindowsPassQuietly) {
  HWND window = CreateWindowExW(0, L"EDIT", L"abc", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendToClient(window, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH"), 3);
  DestroyWindow(window);
  EXPECT_EQ(SendToClient(window, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH"), 0);
}

}  // namespace
