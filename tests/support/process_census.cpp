// Handle and thread counts of the running process (process_census.h).
#include "tests/support/process_census.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>

// Every handle value the process could hold, probed one by one: a handle
// value is a multiple of 4, and GetHandleInformation answers only for open
// ones, and Wine hands out the lowest free value first. This asks about
// this process alone: with the system-wide handle list
// (NtQuerySystemInformation) the programs that counted ended now and then
// at their first count, with exit code 0, while many others ran.
constexpr uintptr_t kHighestHandleProbed = 1 << 16;

int CountOwnHandles() {
  int own = 0;
  for (uintptr_t value = 4; value <= kHighestHandleProbed; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++own;
  }
  return own;
}

int CountOwnThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int own = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++own;
  CloseHandle(snapshot);
  return own;
}
