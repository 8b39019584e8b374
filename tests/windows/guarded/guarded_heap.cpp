#include "tests/windows/guarded/guarded_heap.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kRegionSize = 256u << 20;
constexpr size_t kHeader = 16;  // keeps the block 16-byte aligned; holds its page count

char* g_region = nullptr;
size_t g_used = 0;
volatile LONG g_lock = 0;
bool g_guarding = false;
char g_what[256] = "";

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
  size_t pages = *reinterpret_cast<size_t*>(block);  // a second free of the block faults here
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
    std::fprintf(stderr, "FAILED: memory used after it was freed%s%s (%s at %p, code at %p)\n",
                 g_what[0] ? ": " : "", g_what, record.ExceptionInformation[0] ? "written" : "read",
                 reinterpret_cast<void*>(record.ExceptionInformation[1]), record.ExceptionAddress);
    std::fflush(stderr);
    ExitProcess(3);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

GuardedAllocations::GuardedAllocations(const char* what)
    : handler_(AddVectoredExceptionHandler(1, &NameTheFault)) {
  lstrcpynA(g_what, what, sizeof g_what);
  g_guarding = true;
}

GuardedAllocations::~GuardedAllocations() {
  g_guarding = false;
  g_what[0] = '\0';
  RemoveVectoredExceptionHandler(handler_);
}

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
