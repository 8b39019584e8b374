// Use after free made visible, for the lifetime tests: a program linked with
// guarded_heap.cpp has its operator new and delete replaced. While a
// GuardedAllocations lives, every allocation gets pages of its own in a
// reserved region, ending where they end, and a freed block's pages become
// PAGE_NOACCESS and are never handed out again. Any later read or write of
// it, or a read or write that runs past its end, faults, and a vectored
// handler prints "FAILED: memory used after it was freed, or past its end"
// with what the guard was made for and the address, and ends the program
// with exit code 3.
//
// Reading freed memory does not fail by itself, and no sanitizer reaches a
// program built with mingw-w64 and run under Wine: hence this.
#pragma once

// The blocks of operator new not yet deleted, guarded or not, in the whole
// program: what a unit keeps is what it leaks.
long LiveAllocations();

class GuardedAllocations {
 public:
  // what: the case under way, named in the failure (copied).
  explicit GuardedAllocations(const char* what = "");
  ~GuardedAllocations();
  GuardedAllocations(const GuardedAllocations&) = delete;
  GuardedAllocations& operator=(const GuardedAllocations&) = delete;

 private:
  void* handler_;
};
