// A picture button whose click destroys its window: nothing may touch the
// button's state once the window is gone, although the click is still on the
// stack when the destruction happens.
//
// Reading freed memory does not fail by itself, so this program replaces
// operator new and delete: while a test guards, every allocation gets pages of
// its own in a reserved region, and a freed block's pages become
// PAGE_NOACCESS and are never handed out again. Any later read of it faults,
// and a vectored handler names the fault before the program ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "ui/picture_button.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kRegionSize = 256u << 20;
constexpr size_t kHeader = 16;  // keeps the block 16-byte aligned; holds its page count

char* g_region = nullptr;
size_t g_used = 0;
volatile LONG g_lock = 0;
bool g_guarding = false;

struct SpinLock {
  SpinLock() {
    while (InterlockedCompareExchange(&g_lock, 1, 0) != 0) Sleep(0);
  }
  ~SpinLock() { InterlockedExchange(&g_lock, 0); }
};

bool InRegion(const void* p) {
  auto* c = static_cast<const char*>(p);
  return g_region && c >= g_region && c < g_region + kRegionSize;
}

void* GuardedAllocate(size_t size) {
  SpinLock lock;
  if (!g_region) {
    g_region = static_cast<char*>(VirtualAlloc(nullptr, kRegionSize, MEM_RESERVE, PAGE_NOACCESS));
    if (!g_region) return nullptr;
  }
  size_t pages = (size + kHeader + kPage - 1) / kPage;
  // One page left reserved after each block, so running off its end faults too.
  if (size > kRegionSize || (pages + 1) * kPage > kRegionSize - g_used) return nullptr;
  char* block = g_region + g_used;
  if (!VirtualAlloc(block, pages * kPage, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
  g_used += (pages + 1) * kPage;
  *reinterpret_cast<size_t*>(block) = pages;
  return block + kHeader;
}

void GuardedFree(void* p) {
  char* block = static_cast<char*>(p) - kHeader;
  size_t pages = *reinterpret_cast<size_t*>(block);
  DWORD old;
  VirtualProtect(block, pages * kPage, PAGE_NOACCESS, &old);
}

void* Allocate(size_t size) {
  void* p = g_guarding ? GuardedAllocate(size) : std::malloc(size ? size : 1);
  if (!p) std::abort();
  return p;
}

void Free(void* p) {
  if (!p) return;
  if (InRegion(p)) {
    GuardedFree(p);
  } else {
    std::free(p);
  }
}

LONG CALLBACK NameTheFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
      InRegion(reinterpret_cast<void*>(record.ExceptionInformation[1]))) {
    std::fprintf(stderr, "FAILED: memory used after it was freed (address %p, code at %p)\n",
                 reinterpret_cast<void*>(record.ExceptionInformation[1]), record.ExceptionAddress);
    std::fflush(stderr);
    ExitProcess(3);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Guards the allocations made during its lifetime.
struct GuardedAllocations {
  GuardedAllocations() {
    handler_ = AddVectoredExceptionHandler(1, &NameTheFault);
    g_guarding = true;
  }
  ~GuardedAllocations() {
    g_guarding = false;
    RemoveVectoredExceptionHandler(handler_);
  }
  void* handler_;
};

constexpr int kButtonId = 7;
constexpr char kClassName[] = "PictureButtonLifetimeTest";

// The window's reaction to its button, as MainWindow's close button does.
LRESULT CALLBACK DestroyOnClick(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateTestWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DestroyOnClick;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  // Top-right corner, never activated: other tests share this desktop.
  int x = GetSystemMetrics(SM_CXSCREEN) - 120;
  return CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, "", WS_POPUP, x, 0, 100, 50, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

TEST(PictureButtonLifetime, ClickThatDestroysTheWindowTouchesNoFreedState) {
  struct Case {
    const char* how;
    bool visible;
  };
  // A visible button also paints and tracks the pointer along the way.
  for (Case c : {Case{"hidden", false}, Case{"shown", true}}) {
    GuardedAllocations guard;
    HWND window = CreateTestWindow();
    ASSERT_NE(window, nullptr);
    HWND button = CreatePictureButton(window, kButtonId, 0, 0, 35, 35, kMainCloseFaces);
    ASSERT_NE(button, nullptr);
    if (c.visible) {
      ShowWindow(window, SW_SHOWNOACTIVATE);
      UpdateWindow(window);
      SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
      Pump();
    }
    SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(window)) << c.how;
    EXPECT_FALSE(IsWindow(button)) << c.how;
    Pump();
  }
}

TEST(PictureButtonLifetime, KeyboardClickThatDestroysTheWindowTouchesNoFreedState) {
  // The space bar clicks on its release, inside the button's own WM_KEYUP.
  GuardedAllocations guard;
  HWND window = CreateTestWindow();
  ASSERT_NE(window, nullptr);
  HWND button = CreatePictureButton(window, kButtonId, 0, 0, 35, 35, kMainCloseFaces);
  ASSERT_NE(button, nullptr);
  SendMessageA(button, WM_KEYDOWN, VK_SPACE, 0x00390001);
  SendMessageA(button, WM_KEYUP, VK_SPACE, 0xC0390001);
  EXPECT_FALSE(IsWindow(window));
  Pump();
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
