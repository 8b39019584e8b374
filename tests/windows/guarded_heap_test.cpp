// The guarded allocations that the lifetime tests rely on: without them a
// state freed too early reads back as it was, and those tests pass whatever
// the code does. Each case runs in a child process that must end with the
// guard's message and exit code 3.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "tests/windows/guarded/guarded_heap.h"

namespace {

int ReadBack(const volatile char* p) { return *p; }

TEST(GuardedAllocationsDeathTest, ABlockUsedAfterItsFreeOrPastItsEndEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* kMessage = "FAILED: memory used after it was freed, or past its end: guard";
  EXPECT_EXIT(
      {
        GuardedAllocations guard("guard");
        char* block = new char[40];
        char* volatile freed = block;  // the compiler is not to see the use
        delete[] block;
        ReadBack(freed);
        std::exit(0);
      },
      testing::ExitedWithCode(3), kMessage);
  EXPECT_EXIT(
      {
        GuardedAllocations guard("guard");
        auto* first = new int(7);
        char* volatile freed = reinterpret_cast<char*>(first);
        delete first;
        auto* second = new int(8);  // never the first one's pages again
        ReadBack(freed);
        delete second;
        std::exit(0);
      },
      testing::ExitedWithCode(3), kMessage);
  // A text of 5 bytes without its zero: a read to the zero runs off it.
  EXPECT_EXIT(
      {
        GuardedAllocations guard("guard");
        char* text = new char[5];
        std::memcpy(text, "3.5.2", 5);
        std::exit(static_cast<int>(std::strlen(text)) == 5 ? 0 : 1);
      },
      testing::ExitedWithCode(3), kMessage);
}

TEST(GuardedAllocations, CountsTheBlocksNotYetDeleted) {
  long before = LiveAllocations();
  auto* kept = new int(1);
  {
    GuardedAllocations guard("count");
    auto* guarded = new int(2);
    EXPECT_EQ(LiveAllocations(), before + 2);
    delete guarded;
  }
  EXPECT_EQ(LiveAllocations(), before + 1);
  delete kept;
  EXPECT_EQ(LiveAllocations(), before);
}

}  // namespace
