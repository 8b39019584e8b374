#include "tests/windows/guarded/guarded_heap.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
volatile LONG g_live = 0;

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

// A block ends where its pages end (rounded up to 16 bytes, for alignment),
// so that reading or writing past its end runs into the reserved page after
// it; the few bytes of rounding are filled with kSlack, so that a read to a
// zero past the end (a string without its end) runs on into that page too.
// Its page count sits in the 16 bytes before it.
constexpr unsigned char kSlack = 0xCD;

size_t Rounded16(size_t size) { return (size + 15) & ~size_t{15}; }

void* GuardedAllocate(size_t size) {
  SpinLock lock;
  if (!g_region) {
    g_region = static_cast<char*>(VirtualAlloc(nullptr, kRegionSize, MEM_RESERVE, PAGE_NOACCESS));
    if (!g_region) return nullptr;
  }
  if (size > kRegionSize) return nullptr;
  size_t bytes = Rounded16(size ? size : 1);
  size_t pages = (bytes + kHeader + kPage - 1) / kPage;
  // One page left reserved after each block, so running off its end faults.
  if ((pages + 1) * kPage > kRegionSize - g_used) return nullptr;
  char* first = g_region + g_used;
  if (!VirtualAlloc(first, pages * kPage, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
  g_used += (pages + 1) * kPage;
  char* block = first + pages * kPage - bytes;
  *reinterpret_cast<size_t*>(block - kHeader) = pages;
  std::memset(block + size, kSlack, bytes - size);
  return block;
}

void GuardedFree(void* p) {
  char* block = static_cast<char*>(p);
  size_t pages = *reinterpret_cast<size_t*>(block - kHeader);  // a second free of the block faults here
  char* first = g_region + (static_cast<size_t>(block - kHeader - g_region) / kPage) * kPage;
  DWORD old;
  VirtualProtect(first, pages * kPage, PAGE_NOACCESS, &old);
}

void* Allocate(size_t size) {
  void* p = g_guarding ? GuardedAllocate(size) : std::malloc(size ? size : 1);
  if (!p) std::abort();
  InterlockedIncrement(&g_live);
  return p;
}

void Free(void* p) {
  if (!p) return;
  InterlockedDecrement(&g_live);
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
    std::fprintf(stderr, "FAILED: memory used after it was freed, or past its end%s%s (%s at %p, code at %p)\n",
                 g_what[0] ? ": " : "", g_what, record.ExceptionInformation[0] ? "written" : "read",
                 reinterpret_cast<void*>(record.ExceptionInformation[1]), record.ExceptionAddress);
    std::fflush(stderr);
    ExitProcess(3);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

long LiveAllocations() { return g_live; }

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
